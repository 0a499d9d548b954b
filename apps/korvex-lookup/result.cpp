#include "apps/korvex-lookup/result.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

#include "codec/windows1252.hpp"
#include "engine/captions.hpp"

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

// JSON as nlohmann writes it, with the C1 controls (U+0080 to U+009F, which
// some terminals obey: U+009D opens an operating-system command) escaped as
// \u0080 to \u009F, as it escapes the C0 ones. In UTF-8 they are 0xC2
// followed by 0x80 to 0x9F.
std::string WithC1Escaped(std::string json) {
    static const char kHex[] = "0123456789abcdef";
    if (json.find('\xC2') == std::string::npos) return json;  // as a rule
    std::string escaped;
    escaped.reserve(json.size() + 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (json[i] != '\xC2' || next < 0x80 || next > 0x9F) {
            escaped += json[i];
            continue;
        }
        escaped += "\\u00";
        escaped += kHex[next >> 4];
        escaped += kHex[next & 0xF];
        ++i;
    }
    return escaped;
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

// The columns a QSL-label run needs, in order: the argument, then the
// display fields with a CSV column.
const std::vector<const DisplayField*>& CsvColumns() {
    static const auto kColumns = DisplayFieldsBy(&DisplayField::csvColumn);
    return kColumns;
}

}  // namespace

std::string Escaped(std::string_view text) { return ControlsEscaped(text); }

LookupResult Snapshot(const Form& form, std::string input, std::vector<Text> messages, bool searching) {
    LookupResult r;
    static_cast<DisplayTexts&>(r) = TextsOf(form.weergave);
    r.input = std::move(input);
    r.HuidigeRoepnaam = form.HuidigeRoepnaam;
    r.txtZoekRoepnaam = form.weergave.txtZoekRoepnaam;
    r.messages = std::move(messages);
    r.searching = searching;
    return r;
}

LookupResult FoundValuesOnly(LookupResult r) {
    for (const DisplayField& field : kDisplayFields) {
        Text& text = r.*field.text;
        if (field.shows == Shows::Status || (field.shows == Shows::Value && IsNoValueText(text))) text.clear();
    }
    return r;
}

std::string ToJson(const LookupResult& r) {
    static const auto kInOrder = DisplayFieldsBy(&DisplayField::jsonPlace);
    nlohmann::ordered_json j;
    j["invoer"] = r.input;
    j["HuidigeRoepnaam"] = U(r.HuidigeRoepnaam);
    j["txtZoekRoepnaam"] = U(r.txtZoekRoepnaam);
    for (const DisplayField* field : kInOrder) {
        j[field->name] = U(r.*field->text);
        // The telephone field's colour stands behind it.
        if (field->text == &DisplayTexts::lblTelefoon2) j["lblTelefoon2Kleur"] = ColourName(r.lblTelefoon2ForeColor);
    }
    auto messages = nlohmann::ordered_json::array();
    for (const auto& b : r.messages) messages.push_back(U(b));
    j["berichten"] = messages;
    j["zoekend"] = r.searching;
    // The argument may hold bytes that are not UTF-8: those are replaced.
    return WithC1Escaped(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::string CsvHeader() {
    std::vector<std::string> headers = {"invoer"};
    for (const DisplayField* column : CsvColumns()) headers.emplace_back(column->caption);
    return CsvRow(headers);
}

std::string ToCsvRow(const LookupResult& r) {
    std::vector<std::string> fields = {Escaped(Inert(r.input))};
    for (const DisplayField* column : CsvColumns()) fields.push_back(Escaped(Inert(U(r.*column->text))));
    return CsvRow(fields);
}

std::string ToText(const LookupResult& r) {
    // The window's own captions beside the values it shows, then the
    // status texts.
    std::string text = "== " + Escaped(r.input) + " ==\n";
    for (const DisplayField& field : kDisplayFields) {
        const Text& value = r.*field.text;
        if (field.shows == Shows::Hidden || value.empty()) continue;
        std::string line = field.caption;
        line.resize(18, ' ');
        text += line + Escaped(U(value)) + "\n";
    }
    for (const auto& message : r.messages) text += "Bericht           " + Escaped(U(message)) + "\n";
    if (r.searching) text += "Let op            het zoeken was nog niet klaar\n";
    return text + "\n";
}

}  // namespace korvex::lookup
