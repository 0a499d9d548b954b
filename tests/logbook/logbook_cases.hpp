// Contacts and found values as the logbook tests write them.
#pragma once

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "engine/display_fields.hpp"
#include "logbook/adif.hpp"

namespace korvex::testing {

namespace adif = logbook::adif;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A field as a test writes it: name, type indicator, value.
struct F {
    std::string name, type, value;
    // All three members count, so a field written with an empty type does not equal one that was
    // read with a type indicator.
    friend bool operator==(const F&, const F&) = default;
    // GoogleTest finds this by argument-dependent lookup when a comparison fails. {"CALL", "S",
    // "PA3XYZ"} prints as CALL:S="PA3XYZ", and without a type the colon goes too.
    friend void PrintTo(const F& f, std::ostream* os) {
        *os << f.name << (f.type.empty() ? "" : ":" + f.type) << "=\"" << f.value << "\"";
    }
};

// Order and duplicates are kept, so comparing the result with an expected list checks both.
inline std::vector<F> Fields(const std::vector<adif::Field>& fields) {
    std::vector<F> out;
    for (const auto& f : fields) out.push_back({f.name, f.type, f.value});
    return out;
}

// Every record of the input, readable or not.
inline std::vector<adif::Record> ReadAll(std::streambuf& input, std::vector<F>* header = nullptr) {
    adif::Reader reader(input);
    std::vector<adif::Record> records;
    // One record serves every call of next; push_back stores a copy, so a later read leaves the
    // earlier results alone.
    adif::Record record;
    while (reader.next(record)) records.push_back(record);
    // Asked for after the loop, once the reader has gone through the input. A null header means
    // the caller does not want it.
    if (header != nullptr) *header = Fields(reader.header());
    return records;
}

inline std::vector<adif::Record> ReadAll(const std::string& input, std::vector<F>* header = nullptr) {
    std::istringstream in(input);
    return ReadAll(*in.rdbuf(), header);
}

// What the window shows after a search, its fields in Windows-1252 as the
// engine holds them.
struct Shown {
    // The empty initialisers let a test set just the members it needs. kFull fills them by
    // position and all are Text, so reordering them would shift its values without a compile
    // error.
    Text naam{}, adres{}, woonplaats{}, land{}, regio{}, telefoon{}, email{}, homepage{}, klasse{}, begin{}, einde{},
        voornaam{}, ax25{};
};

inline DisplayTexts Texts(const Shown& s) {
    DisplayTexts t;
    t.lblNaam2 = s.naam;
    t.lblAdres2 = s.adres;
    t.lblWoonplaats2 = s.woonplaats;
    t.lblLand2 = s.land;
    t.lblRegio2 = s.regio;
    t.lblTelefoon2 = s.telefoon;
    t.lblEmail2 = s.email;
    t.lblHomepage2 = s.homepage;
    t.lblMachtiging2 = s.klasse;
    t.lblBeginMachtiging2 = s.begin;
    t.lblEindeMachtiging2 = s.einde;
    t.lblVoornaam2 = s.voornaam;
    t.lblAX252 = s.ax25;
    return t;
}

inline const Shown kFull{"J.W. de Vries", "Kerkstraat 12", "1234AB AMSTERDAM",        "Netherlands", "14",
                         "020-1234567",   "jw@example.nl", "www.pa3xyz.example.nl",   "A",           "12-03-98",
                         "31-12-08",      "JanWillem",     "PA3XYZ@PI8AMS.#NH.NLD.EU"};

inline const Pairs kFullFields = {
    {"NAME", "J.W. de Vries"},
    {"ADDRESS", "J.W. de Vries, Kerkstraat 12, 1234AB AMSTERDAM, Netherlands"},
    {"QTH", "AMSTERDAM"},
    {"EMAIL", "jw@example.nl"},
    {"WEB", "http://www.pa3xyz.example.nl"},
    {"APP_KORVEX_LICENCE", "A"},
    {"APP_KORVEX_LICENCE_BEGIN", "12-03-98"},
    {"APP_KORVEX_LICENCE_END", "31-12-08"},
    {"APP_KORVEX_FIRST_NAME", "JanWillem"},
    {"APP_KORVEX_AX25", "PA3XYZ@PI8AMS.#NH.NLD.EU"},
    {"APP_KORVEX_QSL_REGION", "14"},
    {"APP_KORVEX_PHONE", "020-1234567"},
};

}  // namespace korvex::testing
