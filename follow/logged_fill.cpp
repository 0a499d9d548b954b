#include "follow/logged_fill.hpp"

#include <algorithm>
#include <sstream>

#include "engine/ascii.hpp"
#include "logbook/adif.hpp"
#include "logbook/fill.hpp"

namespace korvex::follow {

namespace {

namespace adif = logbook::adif;

constexpr std::string_view kRightSingleQuote = "\xE2\x80\x99";  // U+2019

bool NameIsBlank(const Utf8& text) {
    return !text || std::all_of(text->begin(), text->end(), [](char c) { return IsWhiteSpace(c); });
}

std::string WithoutApostrophes(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\'') {
            out += kRightSingleQuote;
        } else {
            out += c;
        }
    }
    return out;
}

// Where the record of an ADIF text begins: behind its header's <EOH> and
// the line end that follows it, at 0 when it has no header.
std::size_t RecordStart(std::string_view adi) {
    constexpr std::string_view kEndOfHeader = "<eoh>";
    for (std::size_t i = 0; i + kEndOfHeader.size() <= adi.size(); ++i) {
        if (adi[i] == '<' && EqualNoCase(adi.substr(i, kEndOfHeader.size()), kEndOfHeader)) {
            std::size_t start = i + kEndOfHeader.size();
            while (start < adi.size() && (adi[start] == '\r' || adi[start] == '\n')) ++start;
            return start;
        }
        if (adi[i] == '<' && adi.substr(i).size() >= 5 && EqualNoCase(adi.substr(i, 5), "<eor>")) break;
    }
    return 0;
}

FilledDatagram FillName(std::string_view datagram, const LoggedDatagram& logged, const DisplayTexts* found) {
    const std::string name = found == nullptr ? "" : LoggedName(*found);
    if (!NameIsBlank(logged.value) || name.empty()) return {std::string(datagram), {}, {}};
    return {WithValue(datagram, logged, name), {"NAME"}, {}};
}

FilledDatagram FillAdif(std::string_view datagram, const LoggedDatagram& logged, const DisplayTexts* found,
                        logbook::Charset charset) {
    const std::string_view adi = *logged.value;
    const std::size_t start = RecordStart(adi);
    FilledDatagram filled{std::string(datagram), {}, std::string(TrimBlanks(adi.substr(start)))};
    std::istringstream in{std::string(adi.substr(start))};
    adif::Reader reader(in);
    adif::Record contact;
    if (found == nullptr || !reader.next(contact) || !contact.error.empty()) return filled;
    const std::vector<adif::Field> before = contact.fields;
    const std::vector<adif::Field> foundFields =
        logbook::FoundFields(*found, {logbook::FileFormat::Adi, charset, logbook::AddressLines::One});
    std::vector<const adif::Field*> added;
    logbook::Fill(contact, foundFields, false, added);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (contact.fields[i].value != before[i].value) filled.filled.push_back(AsciiUpper(contact.fields[i].name));
    }
    for (const adif::Field* field : added) filled.filled.push_back(field->name);
    if (filled.filled.empty()) return filled;
    adif::SetRecordText(filled.record, contact, added);
    filled.datagram = WithValue(datagram, logged, std::string(adi.substr(0, start)) + filled.record);
    return filled;
}

}  // namespace

std::string LoggedName(const DisplayTexts& found) {
    const std::vector<adif::Field> fields =
        logbook::FoundFields(found, {logbook::FileFormat::Adi, logbook::Charset::Utf8, logbook::AddressLines::One});
    const auto value = [&](std::string_view name) -> std::string {
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const adif::Field& f) { return f.name == name; });
        return field == fields.end() ? "" : field->value;
    };
    std::string name = value("NAME");
    if (name.empty()) name = value("APP_KORVEX_FIRST_NAME");
    return WithoutApostrophes(name);
}

FilledDatagram FillLogged(std::string_view datagram, const LoggedDatagram& logged, const DisplayTexts* found,
                          logbook::Charset charset) {
    if (logged.type == MessageType::QsoLogged) return FillName(datagram, logged, found);
    return FillAdif(datagram, logged, found, charset);
}

}  // namespace korvex::follow
