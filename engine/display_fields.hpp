// The display record's text fields in one table, with the names each goes
// by wherever a copy of the record goes: the caption the window shows
// beside it, korvex-lookup's JSON key and CSV column, and the ADIF field of
// a logbook's contacts that its value fills.
#pragma once

#include <string_view>
#include <vector>

#include "engine/text.hpp"
#include "engine/weergave.hpp"

namespace korvex {

// The texts of the display record's fields, copied out of it (as a search
// left them), with the colour of the telephone field.
struct DisplayTexts {
    Text lblRoepnaam2, lblMachtiging2, lblBeginMachtiging2, lblEindeMachtiging2, lblVoornaam2, lblEmail2, lblHomepage2,
        lblAX252, lblNaam2, lblAdres2, lblWoonplaats2, lblLand2, lblTelefoon2, lblRegio2, Frame1, Frame2, Frame3,
        lblVoortgang, Text1;
    ForeColor lblTelefoon2ForeColor = ForeColor::Default;
};

// What a field shows in the window.
enum class Shows {
    Value,   // a found value, beside its caption
    Status,  // a status text: a panel's caption (in red) or the progress line
    Hidden,  // nothing: the raw association answer, outside the visible area
};

struct DisplayField {
    Field<Text> Weergave::*field;  // the field of the display record
    Text DisplayTexts::*text;      // its copy
    const char* name;              // the field's name, korvex-lookup's JSON key
    Shows shows;
    // The caption beside a value in the window; beside a value or a status
    // in korvex-lookup's text form, and the header of its CSV column.
    // nullptr for the hidden field.
    const char* caption;
    int jsonPlace;  // its place among the JSON keys of the display fields, from 1
    int csvColumn;  // its CSV column behind "invoer", from 1; 0 for none
    // The ADIF field of a contact that its value fills (ADDRESS with the
    // name, the city and the country around the street; QTH with the city
    // alone; WEB with a scheme); nullptr for none.
    const char* adif;
};

// The display record's value fields as shown from top to bottom and left
// to right in the licence, personal and address panels, then the panels'
// status captions, the progress line and the hidden raw answer.
#define KORVEX_DISPLAYED(member) &Weergave::member, &DisplayTexts::member, #member
// clang-format off
inline constexpr DisplayField kDisplayFields[] = {
    // field, copy and name                shows          caption             JSON CSV  ADIF
    {KORVEX_DISPLAYED(lblRoepnaam2),        Shows::Value,  "Roepnaam",          1,  1,  nullptr},
    {KORVEX_DISPLAYED(lblMachtiging2),      Shows::Value,  "Machtiging",        2,  10, "APP_KORVEX_LICENCE"},
    {KORVEX_DISPLAYED(lblBeginMachtiging2), Shows::Value,  "Begin Machtiging",  3,  11, "APP_KORVEX_LICENCE_BEGIN"},
    {KORVEX_DISPLAYED(lblEindeMachtiging2), Shows::Value,  "Einde Machtiging",  4,  12, "APP_KORVEX_LICENCE_END"},
    {KORVEX_DISPLAYED(lblVoornaam2),        Shows::Value,  "Voornaam",          5,  13, "APP_KORVEX_FIRST_NAME"},
    {KORVEX_DISPLAYED(lblEmail2),           Shows::Value,  "E-mail",            6,  8,  "EMAIL"},
    {KORVEX_DISPLAYED(lblHomepage2),        Shows::Value,  "Homepage",          7,  9,  "WEB"},
    {KORVEX_DISPLAYED(lblAX252),            Shows::Value,  "AX-25",             8,  14, "APP_KORVEX_AX25"},
    {KORVEX_DISPLAYED(lblNaam2),            Shows::Value,  "Naam",              9,  2,  "NAME"},
    {KORVEX_DISPLAYED(lblAdres2),           Shows::Value,  "Adres",             10, 3,  "ADDRESS"},
    {KORVEX_DISPLAYED(lblWoonplaats2),      Shows::Value,  "Woonplaats",        11, 4,  "QTH"},
    {KORVEX_DISPLAYED(lblLand2),            Shows::Value,  "Land",              12, 5,  nullptr},
    {KORVEX_DISPLAYED(lblTelefoon2),        Shows::Value,  "Telefoon",          14, 7,  "APP_KORVEX_PHONE"},
    {KORVEX_DISPLAYED(lblRegio2),           Shows::Value,  "Regio",             13, 6,  "APP_KORVEX_QSL_REGION"},
    {KORVEX_DISPLAYED(Frame1),              Shows::Status, "Melding EZ/AT",     15, 15, nullptr},
    {KORVEX_DISPLAYED(Frame2),              Shows::Status, "Melding KADOLT",    16, 16, nullptr},
    {KORVEX_DISPLAYED(Frame3),              Shows::Status, "Melding VERON",     17, 17, nullptr},
    {KORVEX_DISPLAYED(lblVoortgang),        Shows::Status, "Voortgang",         18, 18, nullptr},
    {KORVEX_DISPLAYED(Text1),               Shows::Hidden, nullptr,             19, 0,  nullptr},
};
// clang-format on
#undef KORVEX_DISPLAYED

// The fields that have a place (jsonPlace, csvColumn), in the order of
// their places.
std::vector<const DisplayField*> DisplayFieldsBy(int DisplayField::*place);

// The display field that fills a contact's ADIF field of this name;
// nullptr when none does.
const DisplayField* DisplayFieldForAdif(std::string_view name);

// What the display record shows, copied.
DisplayTexts TextsOf(const Weergave& w);

}  // namespace korvex
