// What the window shows after one call sign's search, and its three
// printed forms. Texts are kept as the engine holds them (Windows-1252) and
// converted to UTF-8 when printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/display_fields.hpp"
#include "engine/form.hpp"

namespace korvex::lookup {

// The display record's texts, and where the search stood.
struct LookupResult : DisplayTexts {
    std::string input;  // the argument as given (UTF-8)
    Text HuidigeRoepnaam, txtZoekRoepnaam;
    std::vector<Text> messages;  // the message boxes shown, in order
    bool searching = false;      // still searching when the wait was given up
};

// Text for a terminal or a cell: control characters (C0, DEL and the C1
// block, which some terminals obey as well; a byte that is not UTF-8 counts
// as the character of its number) are written as \xHH, so that a scraped
// value cannot move the cursor, clear the screen or retitle the window.
std::string Escaped(std::string_view text);

LookupResult Snapshot(const Form& form, std::string input, std::vector<Text> messages, bool searching);

// The record with its found values only: the status captions and the
// progress line empty, and so a value field that holds a status text or
// a notice (engine/captions.hpp: "Niets gevonden", the Silent Key notice).
// The raw answer, the message boxes and the search's state are kept.
LookupResult FoundValuesOnly(LookupResult r);

// One JSON object on one line, without the line end.
std::string ToJson(const LookupResult& r);
// RFC 4180: the header row and one row per result, each ended by CR LF.
std::string CsvHeader();
std::string ToCsvRow(const LookupResult& r);
// A readable Dutch block, empty fields left out, ended by an empty line.
std::string ToText(const LookupResult& r);

}  // namespace korvex::lookup
