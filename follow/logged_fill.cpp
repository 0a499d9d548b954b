#include "follow/logged_fill.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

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

// The length a data specifier ("call:6", "call:6:S", without its angle
// brackets) gives its value; 0 for a tag without one.
std::size_t ValueLength(std::string_view tag) {
    const auto colon = tag.find(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view digits = tag.substr(colon + 1, tag.find(':', colon + 1) - colon - 1);
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    return error == std::errc() && end == digits.data() + digits.size() ? length : 0;
}

// Where the record of an ADIF text begins: behind its header's <EOH> and
// the line ends that follow it, at 0 when it has no header. Values are
// passed over by their lengths, so that an "<EOH>" or "<EOR>" in one is
// not taken for the end of the header or of the record.
std::size_t RecordStart(std::string_view adi) {
    for (std::size_t i = adi.find('<'); i != std::string_view::npos; i = adi.find('<', i)) {
        const std::size_t close = adi.find_first_of("<>", i + 1);
        if (close == std::string_view::npos) break;
        if (adi[close] == '<') {  // text, not a tag
            i = close;
            continue;
        }
        const std::string_view tag = adi.substr(i + 1, close - i - 1);
        i = close + 1;
        if (EqualNoCase(tag, "eor")) break;
        if (EqualNoCase(tag, "eoh")) {
            while (i < adi.size() && (adi[i] == '\r' || adi[i] == '\n')) ++i;
            return i;
        }
        i += std::min(ValueLength(tag), adi.size() - i);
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
    if (found == nullptr) return filled;
    std::optional<logbook::FilledRecord> record =
        logbook::FilledAdiRecord(adi.substr(start), *found, charset, logbook::AddressLines::One, false);
    if (!record || record->filled.empty()) return filled;
    filled.filled = std::move(record->filled);
    filled.record = std::move(record->text);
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
