/*
 * Copies what the form shows into a LookupResult and prints that as JSON, CSV or a Dutch text
 * block. Snapshot keeps the values in Windows-1252, and the printers convert them through U only
 * while writing. CSV and text also pass through Escaped, while JSON leaves control characters to
 * the library's own escaping. The CSV header and rows walk the same column table, so they stay in
 * step.
 */
#include "apps/korvex-lookup/result.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

#include "codec/windows1252.hpp"

namespace korvex::lookup {

namespace {

std::string U(const Text& text) { return Windows1252ToUtf8(text); }

// Default leaves the switch for the return at the end, which also catches a value outside the
// enumerators.
const char* ColourName(ForeColor colour) {
    switch (colour) {
        case ForeColor::Red:
            return "rood";
        case ForeColor::Black:
            return "zwart";
        case ForeColor::Default:
            break;
    }
    return "standaard";
}

// A cell that a spreadsheet would take for a formula (=HYPERLINK(...),
// +, -, @, or such a cell behind a tab or CR) gets an apostrophe in front,
// so that it shows as the text it is.
std::string Inert(const std::string& value) {
    // The empty test must come first, because front() on an empty string is undefined. The rule
    // looks at the first character only, so a telephone number that starts with + also gets the
    // apostrophe.
    if (value.empty() || std::string_view("=+-@\t\r").find(value.front()) == std::string_view::npos) return value;
    return "'" + value;
}

// Quotes a field only when it needs it, and doubles the quotes inside: a "b", c becomes "a ""b"",
// c".
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += CsvField(fields[i]);
    }
    return row + "\r\n";
}

// The columns a QSL-label run needs, in order.
struct Column {
    const char* header;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    std::string (*value)(const LookupResult&);
};

// The order here is the column order of header and rows alike. invoer is UTF-8 already and so
// skips U, which would convert it a second time.
const Column kColumns[] = {
    {"invoer", [](const LookupResult& r) { return r.invoer; }},
    {"Roepnaam", [](const LookupResult& r) { return U(r.lblRoepnaam2); }},
    {"Naam", [](const LookupResult& r) { return U(r.lblNaam2); }},
    {"Adres", [](const LookupResult& r) { return U(r.lblAdres2); }},
    {"Woonplaats", [](const LookupResult& r) { return U(r.lblWoonplaats2); }},
    {"Land", [](const LookupResult& r) { return U(r.lblLand2); }},
    {"Regio", [](const LookupResult& r) { return U(r.lblRegio2); }},
    {"Telefoon", [](const LookupResult& r) { return U(r.lblTelefoon2); }},
    {"E-mail", [](const LookupResult& r) { return U(r.lblEmail2); }},
    {"Homepage", [](const LookupResult& r) { return U(r.lblHomepage2); }},
    {"Machtiging", [](const LookupResult& r) { return U(r.lblMachtiging2); }},
    {"Begin Machtiging", [](const LookupResult& r) { return U(r.lblBeginMachtiging2); }},
    {"Einde Machtiging", [](const LookupResult& r) { return U(r.lblEindeMachtiging2); }},
    {"Voornaam", [](const LookupResult& r) { return U(r.lblVoornaam2); }},
    {"AX-25", [](const LookupResult& r) { return U(r.lblAX252); }},
    {"Melding EZ/AT", [](const LookupResult& r) { return U(r.Frame1); }},
    {"Melding KADOLT", [](const LookupResult& r) { return U(r.Frame2); }},
    {"Melding VERON", [](const LookupResult& r) { return U(r.Frame3); }},
    {"Voortgang", [](const LookupResult& r) { return U(r.lblVoortgang); }},
};

}  // namespace

std::string Escaped(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = static_cast<unsigned char>(text[i]);
        // ASCII is settled without the decoder. For other bytes Utf8SequenceAt gives the length of
        // the sequence, 0 when there is none, and its character in code.
        std::size_t length = code < 0x80 ? 1 : Utf8SequenceAt(text, i, code);
        if (length == 0) {  // not UTF-8: the byte itself
            code = static_cast<unsigned char>(text[i]);
            length = 1;
        }
        // The test is on the character, not the byte: the sequence C2 9B and a lone byte 9B both
        // come out as \x9B, while a lone E9 lies outside the range and is copied unchanged.
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
            out += "\\x";
            // Two digits suffice, since code is below A0 here: 1B gives 1 and B.
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        } else {
            out.append(text.substr(i, length));
        }
        // Steps over the whole sequence, so that its continuation bytes are not taken for C1
        // characters of their own.
        i += length;
    }
    return out;
}

// Copies field by field, so a field added to LookupResult stays at its default until it gets a
// line here. The strings and messages are taken by value and moved, and the form is left
// unchanged.
LookupResult Snapshot(const Form& form, std::string invoer, std::vector<Text> berichten, bool zoekend) {
    const Weergave& w = form.weergave;
    LookupResult r;
    r.invoer = std::move(invoer);
    r.HuidigeRoepnaam = form.HuidigeRoepnaam;
    r.txtZoekRoepnaam = w.txtZoekRoepnaam;
    r.lblRoepnaam2 = w.lblRoepnaam2;
    r.lblMachtiging2 = w.lblMachtiging2;
    r.lblBeginMachtiging2 = w.lblBeginMachtiging2;
    r.lblEindeMachtiging2 = w.lblEindeMachtiging2;
    r.lblVoornaam2 = w.lblVoornaam2;
    r.lblEmail2 = w.lblEmail2;
    r.lblHomepage2 = w.lblHomepage2;
    r.lblAX252 = w.lblAX252;
    r.lblNaam2 = w.lblNaam2;
    r.lblAdres2 = w.lblAdres2;
    r.lblWoonplaats2 = w.lblWoonplaats2;
    r.lblLand2 = w.lblLand2;
    r.lblRegio2 = w.lblRegio2;
    r.lblTelefoon2 = w.lblTelefoon2;
    r.lblTelefoon2Kleur = w.lblTelefoon2ForeColor;
    r.Frame1 = w.Frame1;
    r.Frame2 = w.Frame2;
    r.Frame3 = w.Frame3;
    r.lblVoortgang = w.lblVoortgang;
    r.Text1 = w.Text1;
    r.berichten = std::move(berichten);
    r.zoekend = zoekend;
    return r;
}

std::string ToJson(const LookupResult& r) {
    // The ordered variant keeps the keys in the order of the assignments below; the plain json
    // type would sort them.
    nlohmann::ordered_json j;
    j["invoer"] = r.invoer;
    j["HuidigeRoepnaam"] = U(r.HuidigeRoepnaam);
    j["txtZoekRoepnaam"] = U(r.txtZoekRoepnaam);
    j["lblRoepnaam2"] = U(r.lblRoepnaam2);
    j["lblMachtiging2"] = U(r.lblMachtiging2);
    j["lblBeginMachtiging2"] = U(r.lblBeginMachtiging2);
    j["lblEindeMachtiging2"] = U(r.lblEindeMachtiging2);
    j["lblVoornaam2"] = U(r.lblVoornaam2);
    j["lblEmail2"] = U(r.lblEmail2);
    j["lblHomepage2"] = U(r.lblHomepage2);
    j["lblAX252"] = U(r.lblAX252);
    j["lblNaam2"] = U(r.lblNaam2);
    j["lblAdres2"] = U(r.lblAdres2);
    j["lblWoonplaats2"] = U(r.lblWoonplaats2);
    j["lblLand2"] = U(r.lblLand2);
    j["lblRegio2"] = U(r.lblRegio2);
    j["lblTelefoon2"] = U(r.lblTelefoon2);
    j["lblTelefoon2Kleur"] = ColourName(r.lblTelefoon2Kleur);
    j["Frame1"] = U(r.Frame1);
    j["Frame2"] = U(r.Frame2);
    j["Frame3"] = U(r.Frame3);
    j["lblVoortgang"] = U(r.lblVoortgang);
    j["Text1"] = U(r.Text1);
    // Made as an array from the start, so that a search without messages prints [] and not null.
    auto berichten = nlohmann::ordered_json::array();
    for (const auto& b : r.berichten) berichten.push_back(U(b));
    j["berichten"] = berichten;
    j["zoekend"] = r.zoekend;
    // The argument may hold bytes that are not UTF-8: those are replaced.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string CsvHeader() {
    std::vector<std::string> headers;
    for (const auto& column : kColumns) headers.emplace_back(column.header);
    return CsvRow(headers);
}

std::string ToCsvRow(const LookupResult& r) {
    std::vector<std::string> fields;
    // Inert has to run before Escaped, which would turn a leading tab into \x09 and hide it from
    // the test. A tab followed by =1 thus becomes '\x09=1. Quoting comes last, in CsvRow, around
    // the finished cell.
    for (const auto& column : kColumns) fields.push_back(Escaped(Inert(column.value(r))));
    return CsvRow(fields);
}

std::string ToText(const LookupResult& r) {
    // The window's own captions beside the values it shows.
    const std::pair<const char*, const Text*> lines[] = {
        {"Roepnaam", &r.lblRoepnaam2},
        {"Machtiging", &r.lblMachtiging2},
        {"Begin Machtiging", &r.lblBeginMachtiging2},
        {"Einde Machtiging", &r.lblEindeMachtiging2},
        {"Voornaam", &r.lblVoornaam2},
        {"E-mail", &r.lblEmail2},
        {"Homepage", &r.lblHomepage2},
        {"AX-25", &r.lblAX252},
        {"Naam", &r.lblNaam2},
        {"Adres", &r.lblAdres2},
        {"Woonplaats", &r.lblWoonplaats2},
        {"Land", &r.lblLand2},
        {"Telefoon", &r.lblTelefoon2},
        {"Regio", &r.lblRegio2},
        {"Melding EZ/AT", &r.Frame1},
        {"Melding KADOLT", &r.Frame2},
        {"Melding VERON", &r.Frame3},
        {"Voortgang", &r.lblVoortgang},
    };
    std::string text = "== " + Escaped(r.invoer) + " ==\n";
    for (const auto& [caption, value] : lines) {
        if (value->empty()) continue;
        std::string line = caption;
        // Pads the caption to 18 characters so that the values line up. resize would also cut a
        // longer caption; the longest now has 16. The two fixed captions below are padded by hand
        // to the same width.
        line.resize(18, ' ');
        text += line + Escaped(U(*value)) + "\n";
    }
    for (const auto& bericht : r.berichten) text += "Bericht           " + Escaped(U(bericht)) + "\n";
    if (r.zoekend) text += "Let op            het zoeken was nog niet klaar\n";
    return text + "\n";
}

}  // namespace korvex::lookup
