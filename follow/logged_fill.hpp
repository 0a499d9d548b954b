// A logged contact's datagram filled with what the search of its station
// found, on its way to the logbook program.
//
// - QSO Logged (type 5): a Name that is null or blank gets the name found
//   (the first name where there is no name), in UTF-8, an ASCII apostrophe
//   written as U+2019 (a logbook program that joins its SQL from strings
//   loses the contact over an apostrophe). A Name that the operator typed
//   is kept.
// - Logged ADIF (type 12): its record filled as korvex-lookup --adif fills
//   a contact (fields the record holds kept), its header as it came.
//
// Nothing found, nothing to fill: the datagram as it came.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/display_fields.hpp"
#include "follow/logged_datagrams.hpp"
#include "logbook/style.hpp"

namespace korvex::follow {

struct FilledDatagram {
    std::string datagram;
    // The ADIF names of the fields filled ("NAME", "QTH", ...), in the
    // order they were filled; empty when the datagram is the one that came.
    std::vector<std::string> filled;
    // Of a Logged ADIF: its record as it went on (filled or not), ADI text
    // ended by <EOR>, without the header; "" otherwise.
    std::string record;
};

// found: the record of the search of the contact's station; nullptr when
// there is none.
FilledDatagram FillLogged(std::string_view datagram, const LoggedDatagram& logged, const DisplayTexts* found,
                          logbook::Charset charset);

// The name a QSO Logged gets: the name found, else the first name, in
// UTF-8 without an ASCII apostrophe; "" when neither was found.
std::string LoggedName(const DisplayTexts& found);

}  // namespace korvex::follow
