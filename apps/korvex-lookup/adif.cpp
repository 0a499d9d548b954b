#include "apps/korvex-lookup/adif.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <sstream>
#include <utility>

namespace korvex::lookup::adif {

namespace {

constexpr auto kEof = std::char_traits<char>::eof();

// A data specifier longer than this is taken for text that is not one.
constexpr std::size_t kLongestTag = 256;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool IsBlankText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlank); }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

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

}  // namespace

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

namespace {}  // namespace

bool IsFieldName(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return IsControl(static_cast<unsigned char>(c)) || c == ',' || c == ':' || c == '<' || c == '>' || c == '{' ||
               c == '}';
    });
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

const Field* Record::Find(std::string_view name) const {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return SameName(f.name, name); });
    return found == fields.end() ? nullptr : &*found;
}

Reader::Reader(std::istream& in) : in_(in.rdbuf()) {}

Reader::Reader(std::streambuf& in) : in_(&in) {}

bool Reader::Next(Record& record) {
    if (ended_) return false;
    record.number = next_;
    record.fields.clear();
    record.error.clear();
    keeping_ = true;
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
            return false;  // a tag without a length after the last record ends it quietly
        }
        if (c != '<') {
            if (!IsBlank(c)) textSeen_ = true;
            continue;
        }
        Field field;
        std::size_t length = 0;
        try {
            switch (ReadTag(field, length)) {
                case Tag::EndOfRecord:
                    separatorSeen_ = true;
                    if (record.fields.empty() && record.error.empty()) continue;  // no record at all
                    ++next_;
                    return true;
                case Tag::EndOfHeader:
                    if (EndOfHeader(record)) return true;
                    continue;
                case Tag::Field:
                    if (!marker_.empty()) Note(record, Quoted(std::exchange(marker_, "")) + " is geen veldaanduiding");
                    Take(record, field, length);
                    if (ended_) return true;
                    continue;
                case Tag::Marker:
                    // Between two records it may be the end of the input.
                    if (separatorSeen_ && record.fields.empty() && record.error.empty()) {
                        marker_ = field.tag;
                        continue;
                    }
                    [[fallthrough]];
                case Tag::NotATag:
                    Note(record, Quoted(field.tag) + " is geen veldaanduiding");
                    continue;
            }
        } catch (const std::bad_alloc&) {
            // The fields read so far are let go; the rest of the record is
            // read past.
            std::vector<Field>().swap(record.fields);
            Drop(record, "onvoldoende geheugen om het record te lezen");
        }
    }
}

// At an <EOH>: what came before the first one was the header, and its
// errors do not belong to any record. Elsewhere it ends a record in the
// place of its <EOR>, which it tells.
bool Reader::EndOfHeader(Record& record) {
    if (!separatorSeen_) {
        header_ = std::move(record.fields);
        if (!keeping_) headerError_ = dropped_ + "; velden van de kop weggelaten";
        record.fields.clear();
        record.error.clear();
        keeping_ = true;
        separatorSeen_ = true;
        return false;
    }
    if (record.fields.empty() && record.error.empty()) return false;
    Note(record, "afgesloten met <EOH> in plaats van <EOR>");
    ++next_;
    return true;
}

// A field's value into the record, while it keeps its fields; ends the
// input when the value runs past its end.
void Reader::Take(Record& record, Field& field, std::size_t length) {
    if (keeping_ && record.fields.size() == kMostFields)
        Drop(record, "meer dan " + std::to_string(kMostFields) + " velden");
    const std::size_t read = ReadValue(keeping_ ? &field.value : nullptr, length);
    if (read < length) {
        Note(record, "de waarde van " + Quoted(field.name) + " loopt voorbij het einde van de invoer (" +
                         std::to_string(length) + " bytes aangekondigd, " + std::to_string(read) + " aanwezig)");
        ended_ = true;
        return;
    }
    if (keeping_) record.fields.push_back(std::move(field));
}

// From here on the record's fields are read past, for the reason given.
void Reader::Drop(Record& record, const std::string& why) {
    keeping_ = false;
    dropped_ = why;
    Note(record, why);
}

// After "<": the data specifier up to its ">". Text that is not one is
// consumed up to the next ">" (at most kLongestTag characters), or up to
// the next "<", which is left for the next tag.
Reader::Tag Reader::ReadTag(Field& field, std::size_t& length) {
    std::string& tag = field.tag;
    tag.assign(1, '<');
    while (true) {
        const int c = in_->sgetc();
        if (c == kEof || c == '<' || tag.size() > kLongestTag) return Tag::NotATag;
        in_->sbumpc();
        tag.push_back(static_cast<char>(c));
        if (c == '>') break;
    }
    const std::string_view inside = std::string_view(tag).substr(1, tag.size() - 2);
    const auto colon = inside.find(':');
    if (colon == std::string::npos) {
        if (SameName(inside, "EOH")) return Tag::EndOfHeader;
        if (SameName(inside, "EOR")) return Tag::EndOfRecord;
        return IsFieldName(inside) ? Tag::Marker : Tag::NotATag;
    }
    const auto typeColon = inside.find(':', colon + 1);
    field.name = inside.substr(0, colon);
    field.type = typeColon == std::string::npos ? "" : inside.substr(typeColon + 1);
    const std::string_view digits = inside.substr(colon + 1, typeColon - colon - 1);
    if (!IsFieldName(field.name) || !ParseLength(digits, length) || field.type.find(':') != std::string::npos) {
        return Tag::NotATag;
    }
    return Tag::Field;
}

// The length's bytes, read as they come, into value (nullptr: read past);
// the number of bytes read, less than length when the input ends first. A
// value grows with what arrives, never ahead of it by more than it holds
// already. When memory for it runs out, the rest is read past, and the
// bad_alloc thrown once the value is behind.
std::size_t Reader::ReadValue(std::string* value, std::size_t length) {
    constexpr std::size_t kStep = 1 << 16;
    char buffer[kStep];
    std::size_t read = 0;
    bool memoryFailed = false;
    while (read < length) {
        std::size_t wanted = std::min(length - read, std::max(kStep, read));
        std::streamsize got = 0;
        if (value != nullptr && !memoryFailed) {
            try {
                value->resize(read + wanted);
                got = in_->sgetn(value->data() + read, static_cast<std::streamsize>(wanted));
                value->resize(read + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
            } catch (const std::bad_alloc&) {
                std::string().swap(*value);
                memoryFailed = true;
                continue;
            }
        } else {
            wanted = std::min(wanted, kStep);
            got = in_->sgetn(buffer, static_cast<std::streamsize>(wanted));
        }
        if (got <= 0) break;
        read += static_cast<std::size_t>(got);
    }
    if (memoryFailed && read == length) throw std::bad_alloc();
    return read;
}

std::string Printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) c = '?';
    }
    return shown;
}

Field MakeField(std::string_view name, std::string_view value, std::string_view type) {
    return Field{Specifier(name, value.size(), type), std::string(name), std::string(type), std::string(value)};
}

// The _INTL twin of a field's name, or the name an _INTL field is the twin
// of.
std::string_view TwinOf(std::string_view name, std::string& twin) {
    constexpr std::string_view kIntl = "_INTL";
    if (name.size() > kIntl.size() && SameName(name.substr(name.size() - kIntl.size()), kIntl)) {
        return name.substr(0, name.size() - kIntl.size());
    }
    twin.assign(name);
    twin += kIntl;
    return twin;
}

void Fill(Record& record, const std::vector<Field>& found, bool overwrite) {
    // Whether the contact holds a twin is told by its fields as they came,
    // before any is filled.
    std::vector<bool> twinHeld(found.size(), false);
    std::string twinName;
    for (std::size_t i = 0; i < found.size() && !overwrite; ++i) {
        const std::string_view twin = TwinOf(found[i].name, twinName);
        twinHeld[i] = std::any_of(record.fields.begin(), record.fields.end(),
                                  [&](const Field& f) { return SameName(f.name, twin) && !IsBlankText(f.value); });
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Field& add = found[i];
        if (add.value.empty() || twinHeld[i]) continue;
        const auto held = std::find_if(record.fields.begin(), record.fields.end(),
                                       [&](const Field& f) { return SameName(f.name, add.name); });
        if (held == record.fields.end()) {
            record.fields.push_back(add);
            continue;
        }
        if ((!overwrite && !IsBlankText(held->value)) || held->value == add.value) continue;
        held->value = add.value;
        held->tag = Specifier(held->name, add.value.size(), held->type);
    }
}

std::string HeaderText(std::string_view freeText, const std::vector<Field>& fields) {
    std::string text(freeText);
    text += '\n';
    for (const auto& field : fields) text += field.tag + field.value + "\n";
    return text + "<EOH>\n";
}

void WriteRecord(std::ostream& out, const Record& record) {
    // Straight to the stream's buffer: what it throws comes through.
    std::streambuf& to = *out.rdbuf();
    for (const auto& field : record.fields) {
        to.sputn(field.tag.data(), static_cast<std::streamsize>(field.tag.size()));
        to.sputn(field.value.data(), static_cast<std::streamsize>(field.value.size()));
        to.sputc(' ');
    }
    to.sputn("<EOR>\n", 6);
}

std::string RecordText(const Record& record) {
    std::ostringstream text;
    WriteRecord(text, record);
    return text.str();
}

}  // namespace korvex::lookup::adif
