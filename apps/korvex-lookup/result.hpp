// What the window shows after one call sign's search, and its three
// printed forms. Texts are kept as the engine holds them (Windows-1252) and
// converted to UTF-8 when printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/form.hpp"

namespace korvex::lookup {

struct LookupResult {
    std::string invoer;  // the argument as given (UTF-8)
    Text HuidigeRoepnaam, txtZoekRoepnaam, lblRoepnaam2, lblMachtiging2, lblBeginMachtiging2, lblEindeMachtiging2,
        lblVoornaam2, lblEmail2, lblHomepage2, lblAX252, lblNaam2, lblAdres2, lblWoonplaats2, lblLand2, lblRegio2,
        lblTelefoon2;
    ForeColor lblTelefoon2Kleur = ForeColor::Default;
    Text Frame1, Frame2, Frame3, lblVoortgang, Text1;
    std::vector<Text> berichten;  // the message boxes shown, in order
    bool zoekend = false;         // still searching when the wait was given up
};

// Text for a terminal or a cell: control characters (C0, DEL and the C1
// block, which some terminals obey as well; a byte that is not UTF-8 counts
// as the character of its number) are written as \xHH, so that a scraped
// value cannot move the cursor, clear the screen or retitle the window.
std::string Escaped(std::string_view text);

LookupResult Snapshot(const Form& form, std::string invoer, std::vector<Text> berichten, bool zoekend);

// One JSON object on one line, without the line end.
std::string ToJson(const LookupResult& r);
// RFC 4180: the header row and one row per result, each ended by CR LF.
std::string CsvHeader();
std::string ToCsvRow(const LookupResult& r);
// A readable Dutch block, empty fields left out, ended by an empty line.
std::string ToText(const LookupResult& r);

}  // namespace korvex::lookup
