/*
 * Turns the filled labels of a Weergave into lines of caption and value by walking one table,
 * whose row order is the order of the output. Values pass through OnOneLine first, so a line feed
 * in the result can only separate two entries.
 */
#include "desktop/record_copy.hpp"

namespace korvex {

namespace {

struct Shown {
    const char* caption;
    // A pointer to member lets the constant table name a label without an object; RecordText
    // applies it to its own w.
    const Field<Text> Weergave::*value;
};

// The value labels beside their captions, in the window's order.
constexpr Shown kShown[] = {
    {"Roepnaam", &Weergave::lblRoepnaam2},
    {"Machtiging", &Weergave::lblMachtiging2},
    {"Begin Machtiging", &Weergave::lblBeginMachtiging2},
    {"Einde Machtiging", &Weergave::lblEindeMachtiging2},
    {"Voornaam", &Weergave::lblVoornaam2},
    {"E-mail", &Weergave::lblEmail2},
    {"Homepage", &Weergave::lblHomepage2},
    {"AX-25", &Weergave::lblAX252},
    {"Naam", &Weergave::lblNaam2},
    {"Adres", &Weergave::lblAdres2},
    {"Woonplaats", &Weergave::lblWoonplaats2},
    {"Land", &Weergave::lblLand2},
    {"Telefoon", &Weergave::lblTelefoon2},
    {"Regio", &Weergave::lblRegio2},
};

// The value on one line: CR LF, CR and LF each become a blank.
Text OnOneLine(const Text& value) {
    Text line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The CR of a pair is skipped and its LF gives the blank, so "a\r\nb" becomes "a b", while
        // "a\n\nb" gets two blanks.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        line += value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
    }
    return line;
}

}  // namespace

Text RecordText(const Weergave& w) {
    Text text;
    for (const Shown& shown : kShown) {
        const Text& value = (w.*shown.value).get();
        if (value.empty()) continue;
        // Testing text, not the row number, avoids a leading LF when the first rows are empty.
        if (!text.empty()) text += '\n';
        text += shown.caption + Text(": ") + OnOneLine(value);
    }
    return text;
}

}  // namespace korvex
