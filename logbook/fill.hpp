// Filling a logbook's contacts with what a search found: the values the
// window shows as ADIF fields, and the rules by which a contact takes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display_fields.hpp"
#include "logbook/adif.hpp"
#include "logbook/style.hpp"

namespace korvex::logbook {

// The values a search found, as ADIF fields: each in the field that the
// display table fills with it (kDisplayFields), in the order of
// adif::kWrittenNames: NAME, ADDRESS, QTH, EMAIL, WEB, then the APP_KORVEX_
// fields; in ADX NAME_INTL, ADDRESS_INTL and QTH_INTL behind their twins,
// and the APP_KORVEX_ fields of type S. Texts are ASCII (AsciiOf), or UTF-8
// with Charset::Utf8 and in the _INTL fields; control characters become
// blanks, blanks around a value are dropped, and empty values and the
// status texts that the sources write into the window's fields are left
// out.
std::vector<adif::Field> FoundFields(const DisplayTexts& shown, const FoundStyle& style = {});

// Sets the found values (fields made with MakeField) in a record: a field of
// that name that the record lacks is added behind its fields; one that it
// holds with an empty or blank value gets the found value in its place,
// keeping its name as written and its type indicator; one that holds a
// value keeps it unless overwrite is set. A name, an address or a city held
// in either form (NAME or NAME_INTL) keeps both forms as they are unless
// overwrite is set. Found values that are empty change nothing.
void Fill(adif::Record& record, const std::vector<adif::Field>& found, bool overwrite);

// The same, with the fields to be added given in added (in the order they
// are added, pointing into found) instead of copied into the record: for a
// writer that writes them behind its fields.
void Fill(adif::Record& record, const std::vector<adif::Field>& found, bool overwrite,
          std::vector<const adif::Field*>& added);

// A contact as ADI text, filled.
struct FilledRecord {
    // Its own fields byte for byte and the found ones behind them, one
    // blank between fields and <EOR> and a line end behind them.
    std::string text;
    // The names of the fields that were filled, in upper case: held ones
    // in their order, then the added ones.
    std::vector<std::string> filled;
};

// A contact as ADI text (a record ended by <EOR>, behind a
// header or not), such as the one a digital-mode program sends when a
// contact is logged: the record filled; the header is not part of it.
// Found values are written as in an ADI file; nullopt when the first
// record cannot be read (or there is none).
std::optional<FilledRecord> FilledAdiRecord(std::string_view adi, const DisplayTexts& found, Charset charset,
                                            AddressLines address, bool overwrite);

}  // namespace korvex::logbook
