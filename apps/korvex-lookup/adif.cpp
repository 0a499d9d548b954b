#include "apps/korvex-lookup/adif.hpp"

#include <algorithm>
#include <limits>

#include "engine/ascii.hpp"

namespace korvex::lookup::adif {

namespace {

constexpr auto kEof = std::char_traits<char>::eof();

// A data specifier longer than this is taken for text that is not one.
constexpr std::size_t kLongestTag = 256;

// A value of blanks only: white space as the C library takes it, form feed
// and vertical tab included.
bool IsBlankText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsWhiteSpace); }

// Field names may hold anything but a comma, a colon, angle brackets and
// curly brackets, and neither begin nor end with a blank.
bool IsFieldName(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return IsControl(c) || c == ',' || c == ':' || c == '<' || c == '>' || c == '{' || c == '}';
    });
}

// The decimal length, or the largest size for one too long to hold (which
// then runs past the end of any input); false when it is not a number.
bool ParseLength(std::string_view digits, std::size_t& length) {
    if (digits.empty()) return false;
    length = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        const std::size_t digit = static_cast<std::size_t>(c - '0');
        if (length > (std::numeric_limits<std::size_t>::max() - digit) / 10) {
            length = std::numeric_limits<std::size_t>::max();
        } else {
            length = length * 10 + digit;
        }
    }
    return true;
}

// Input text quoted in a message: printable ASCII only, and not too long.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string shown = Printable(text.substr(0, kShown));
    if (text.size() > kShown) shown += "...";
    return "\"" + shown + "\"";
}

// The first error of a record is the one reported.
void Note(Record& record, const std::string& error) {
    if (record.error.empty()) record.error = error;
}

std::string Specifier(std::string_view name, std::size_t length, std::string_view type) {
    std::string tag = "<";
    tag += name;
    tag += ':';
    tag += std::to_string(length);
    if (!type.empty()) {
        tag += ':';
        tag += type;
    }
    return tag + ">";
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

const Field* Record::find(std::string_view name) const {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return SameName(f.name, name); });
    return found == fields.end() ? nullptr : &*found;
}

Reader::Reader(std::istream& in) : in_(in.rdbuf()) {}

bool Reader::next(Record& record) {
    if (ended_) return false;
    record = Record{};
    record.number = next_;
    while (true) {
        const int c = in_->sbumpc();
        if (c == kEof) {
            ended_ = true;
            if (!record.fields.empty() || !record.error.empty()) {
                Note(record, "niet afgesloten met <EOR>");
                return true;
            }
            if (!separatorSeen_ && textSeen_) {
                record.error = "geen ADIF: geen <EOH> en geen <EOR> gevonden";
                return true;
            }
            return false;
        }
        if (c != '<') {
            if (!IsWhiteSpace(static_cast<char>(c))) textSeen_ = true;
            continue;
        }
        Field field;
        std::size_t length = 0;
        switch (readTag(field, length)) {
            case Tag::EndOfRecord:
                separatorSeen_ = true;
                if (record.fields.empty() && record.error.empty()) continue;  // no record at all
                ++next_;
                return true;
            case Tag::EndOfHeader:
                if (!separatorSeen_) {
                    // What came before was the header; its errors do not
                    // belong to any record.
                    header_ = std::move(record.fields);
                    record.fields.clear();
                    record.error.clear();
                    separatorSeen_ = true;
                    continue;
                }
                if (record.fields.empty() && record.error.empty()) continue;
                Note(record, "afgesloten met <EOH> in plaats van <EOR>");
                ++next_;
                return true;
            case Tag::Field:
                if (!readValue(field, length)) {
                    Note(record, "de waarde van " + Quoted(field.name) + " loopt voorbij het einde van de invoer (" +
                                     std::to_string(length) + " bytes aangekondigd, " +
                                     std::to_string(field.value.size()) + " aanwezig)");
                    ended_ = true;
                    return true;
                }
                record.fields.push_back(std::move(field));
                continue;
            case Tag::NotATag:
                Note(record, Quoted(field.tag) + " is geen veldaanduiding");
                continue;
        }
    }
}

// After "<": the data specifier up to its ">". Text that is not one is
// consumed up to the next ">" (at most kLongestTag characters), or up to
// the next "<", which is left for the next tag.
Reader::Tag Reader::readTag(Field& field, std::size_t& length) {
    std::string inside;
    while (true) {
        const int c = in_->sgetc();
        if (c == kEof || c == '<' || inside.size() == kLongestTag) {
            field.tag = "<" + inside;
            return Tag::NotATag;
        }
        in_->sbumpc();
        if (c == '>') break;
        inside.push_back(static_cast<char>(c));
    }
    field.tag = "<" + inside + ">";
    const auto colon = inside.find(':');
    if (colon == std::string::npos) {
        if (SameName(inside, "EOH")) return Tag::EndOfHeader;
        if (SameName(inside, "EOR")) return Tag::EndOfRecord;
        return Tag::NotATag;
    }
    const auto typeColon = inside.find(':', colon + 1);
    field.name = inside.substr(0, colon);
    field.type = typeColon == std::string::npos ? "" : inside.substr(typeColon + 1);
    const std::string_view digits = std::string_view(inside).substr(colon + 1, typeColon - colon - 1);
    if (!IsFieldName(field.name) || !ParseLength(digits, length) || field.type.find(':') != std::string::npos) {
        return Tag::NotATag;
    }
    return Tag::Field;
}

// The length's bytes, read as they come; false when the input ends first.
bool Reader::readValue(Field& field, std::size_t length) {
    char buffer[1 << 16];
    while (field.value.size() < length) {
        const auto wanted = static_cast<std::streamsize>(std::min(sizeof buffer, length - field.value.size()));
        const std::streamsize got = in_->sgetn(buffer, wanted);
        if (got <= 0) return false;
        field.value.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) c = '?';
    }
    return shown;
}

Field MakeField(std::string_view name, std::string_view value) {
    return Field{Specifier(name, value.size(), ""), std::string(name), "", std::string(value)};
}

void Fill(Record& record, const std::vector<std::pair<std::string, std::string>>& found, bool overwrite) {
    for (const auto& [name, value] : found) {
        if (value.empty()) continue;
        const auto held = std::find_if(record.fields.begin(), record.fields.end(),
                                       [&name = name](const Field& f) { return SameName(f.name, name); });
        if (held == record.fields.end()) {
            record.fields.push_back(MakeField(name, value));
            continue;
        }
        if ((!overwrite && !IsBlankText(held->value)) || held->value == value) continue;
        held->value = value;
        held->tag = Specifier(held->name, value.size(), held->type);
    }
}

std::string HeaderText(std::string_view freeText, const std::vector<Field>& fields) {
    std::string text(freeText);
    text += '\n';
    for (const auto& field : fields) text += field.tag + field.value + "\n";
    return text + "<EOH>\n";
}

std::string RecordText(const Record& record) {
    std::string text;
    for (const auto& field : record.fields) text += field.tag + field.value + " ";
    return text + "<EOR>\n";
}

}  // namespace korvex::lookup::adif
