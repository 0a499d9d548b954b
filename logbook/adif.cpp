#include "logbook/adif.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <utility>

#include "codec/windows1252.hpp"

namespace korvex::logbook::adif {

namespace {

constexpr auto kEof = std::char_traits<char>::eof();

// A data specifier longer than this is taken for text that is not one.
constexpr std::size_t kLongestTag = 256;

// The bytes that a field's name cannot hold: control characters, a comma,
// a colon, angle and curly brackets.
constexpr std::array<bool, 256> kNotInName = [] {
    std::array<bool, 256> no{};
    for (int c = 0; c < 0x20; ++c) no[c] = true;
    no[0x7F] = true;
    for (const char c : std::string_view(",:<>{}")) no[static_cast<unsigned char>(c)] = true;
    return no;
}();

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

// A text set to what it should hold: in the storage it has (a field used
// again mostly holds as many bytes as before).
inline void Set(std::string& text, std::string_view to) {
    if (text.size() == to.size()) {
        if (!to.empty()) std::memcpy(text.data(), to.data(), to.size());
    } else {
        text.assign(to);
    }
}

// The first error of a record is the one reported.
void Note(Record& record, const std::string& error) {
    if (record.error.empty()) record.error = error;
}

}  // namespace

void SetSpecifier(std::string& tag, std::string_view name, std::size_t length, std::string_view type) {
    char digits[24];
    const char* const last = std::to_chars(std::begin(digits), std::end(digits), length).ptr;
    const std::string_view number(digits, static_cast<std::size_t>(last - digits));
    tag.resize(name.size() + number.size() + (type.empty() ? 0 : type.size() + 1) + 3);
    char* p = tag.data();
    *p++ = '<';
    p = std::copy(name.begin(), name.end(), p);
    *p++ = ':';
    p = std::copy(number.begin(), number.end(), p);
    if (!type.empty()) {
        *p++ = ':';
        p = std::copy(type.begin(), type.end(), p);
    }
    *p = '>';
}

std::string Specifier(std::string_view name, std::size_t length, std::string_view type) {
    std::string tag;
    SetSpecifier(tag, name, length, type);
    return tag;
}

bool IsFieldName(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return kNotInName[static_cast<unsigned char>(c)]; });
}

const Field* Record::find(std::string_view name) const {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return SameName(f.name, name); });
    return found == fields.end() ? nullptr : &*found;
}

const std::string_view kWrittenNames[19] = {
    "ADIF_VER",
    "CREATED_TIMESTAMP",
    "PROGRAMID",
    "PROGRAMVERSION",
    "NAME",
    "NAME_INTL",
    "ADDRESS",
    "ADDRESS_INTL",
    "QTH",
    "QTH_INTL",
    "EMAIL",
    "WEB",
    "APP_KORVEX_LICENCE",
    "APP_KORVEX_LICENCE_BEGIN",
    "APP_KORVEX_LICENCE_END",
    "APP_KORVEX_FIRST_NAME",
    "APP_KORVEX_AX25",
    "APP_KORVEX_QSL_REGION",
    "APP_KORVEX_PHONE",
};

namespace {

// The place of a name in kWrittenNames; -1 for another name.
int WrittenName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kWrittenNames); ++i) {
        if (SameName(name, kWrittenNames[i])) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool RoomFor(std::span<const Field> fields, std::string_view name) {
    if (fields.size() < kMostFields) return true;
    std::bitset<std::size(kWrittenNames)> held;
    for (const auto& field : fields) {
        const int written = WrittenName(field.name);
        if (written >= 0) held.set(static_cast<std::size_t>(written));
    }
    const int written = WrittenName(name);
    if (written >= 0 && !held.test(static_cast<std::size_t>(written))) return true;
    return fields.size() - held.count() < kMostFields;
}

Reader::Reader(std::istream& in) : Reader(*in.rdbuf()) {}

Reader::Reader(std::streambuf& in, std::string_view head)
    : in_(&in), buffer_(std::make_unique<char[]>(std::max(kBuffer, head.size()))) {
    std::copy(head.begin(), head.end(), buffer_.get());
    next_ = buffer_.get();
    end_ = next_ + head.size();
}

// The next piece of the input into the buffer, once it is read: what the
// stream has at hand, or else the next byte that comes; false at the end of
// the input.
bool Reader::refill() {
    if (in_->sgetc() == kEof) return false;
    const std::streamsize atHand = std::clamp<std::streamsize>(in_->in_avail(), 1, kBuffer);
    const std::streamsize got = in_->sgetn(buffer_.get(), atHand);
    next_ = buffer_.get();
    end_ = next_ + std::max<std::streamsize>(got, 0);
    return got > 0;
}

bool Reader::next(Record& record) {
    if (ended_) return false;
    record.number = number_;
    record.error.clear();
    used_ = 0;
    keeping_ = true;
    while (true) {
        if (!skipToTag()) return ended(record);
        try {
            std::size_t length = 0;
            if (Field* field = readUsualSpecifier(record, length)) {
                if (take(record, *field, length)) return true;
                continue;
            }
            Field& read = scratch_;
            switch (readTag(read, length)) {
                case Tag::EndOfRecord:
                    separatorSeen_ = true;
                    if (used_ == 0 && record.error.empty()) continue;  // no record at all
                    ++number_;
                    record.fields.resize(used_);
                    return true;
                case Tag::EndOfHeader:
                    if (endOfHeader(record)) return true;
                    continue;
                case Tag::Field: {
                    Field& field = slot(record);
                    std::swap(field, read);
                    if (take(record, field, length)) return true;
                    continue;
                }
                case Tag::Marker:
                    // Between two records it may be the end of the input.
                    if (separatorSeen_ && used_ == 0 && record.error.empty()) {
                        marker_ = read.tag;
                        continue;
                    }
                    [[fallthrough]];
                case Tag::NotATag:
                    Note(record, Quoted(read.tag) + " is geen veldaanduiding");
                    continue;
            }
        } catch (const std::bad_alloc&) {
            // The fields read so far are let go; the rest of the record is
            // read past.
            std::vector<Field>().swap(record.fields);
            used_ = 0;
            drop(record, "onvoldoende geheugen om het record te lezen");
        }
    }
}

// At the end of the input: the record being read, if there is one.
bool Reader::ended(Record& record) {
    ended_ = true;
    record.fields.resize(used_);
    if (used_ > 0 || !record.error.empty()) {
        Note(record, "niet afgesloten met <EOR>");
        return true;
    }
    if (!separatorSeen_ && textSeen_) {
        record.error = "geen ADIF: geen <EOH> en geen <EOR> gevonden";
        return true;
    }
    return false;  // a tag without a length after the last record ends it quietly
}

// The field of the record that the next field is read into: one in use
// before, emptied, or a new one. A large value's storage is not kept.
Field& Reader::slot(Record& record) {
    constexpr std::size_t kKept = 1 << 16;
    if (used_ == record.fields.size()) return record.fields.emplace_back();
    Field& field = record.fields[used_];
    if (field.value.capacity() > kKept) std::string().swap(field.value);
    return field;
}

// Past the text up to the next "<", which is read too; false at the end of
// the input.
bool Reader::skipToTag() {
    // As a rule a field follows at once, or behind a blank or a line end.
    for (int i = 0; i < 3 && next_ != end_; ++i) {
        const char c = *next_++;
        if (c == '<') return true;
        if (!separatorSeen_ && !IsWhiteSpace(c)) textSeen_ = true;
    }
    while (true) {
        if (next_ == end_ && !refill()) return false;
        const auto* angle = static_cast<const char*>(std::memchr(next_, '<', static_cast<std::size_t>(end_ - next_)));
        const char* text = angle != nullptr ? angle : end_;
        if (!separatorSeen_ && !textSeen_) textSeen_ = !std::all_of(next_, text, IsWhiteSpace);
        next_ = text;
        if (angle != nullptr) {
            ++next_;
            return true;
        }
    }
}

// At an <EOH>: what came before the first one was the header, and its
// errors do not belong to any record. Elsewhere it ends a record in the
// place of its <EOR>, which it tells.
bool Reader::endOfHeader(Record& record) {
    if (!separatorSeen_) {
        record.fields.resize(used_);
        header_ = std::move(record.fields);
        if (!keeping_) headerError_ = dropped_ + "; velden van de kop weggelaten";
        record.fields.clear();
        record.error.clear();
        used_ = 0;
        keeping_ = true;
        separatorSeen_ = true;
        return false;
    }
    if (used_ == 0 && record.error.empty()) return false;
    Note(record, "afgesloten met <EOH> in plaats van <EOR>");
    ++number_;
    record.fields.resize(used_);
    return true;
}

// A field's value into the record, while it keeps its fields; true when
// the value runs past the end of the input, which ends the input and the
// record.
bool Reader::take(Record& record, Field& field, std::size_t length) {
    if (!marker_.empty()) Note(record, Quoted(std::exchange(marker_, "")) + " is geen veldaanduiding");
    if (keeping_ && used_ >= kMostFields && !RoomFor({record.fields.data(), used_}, field.name)) {
        drop(record, "meer dan " + std::to_string(kMostFields) + " velden");
    }
    const std::size_t read = readValue(keeping_ ? &field.value : nullptr, length);
    if (read < length) {
        Note(record, "de waarde van " + Quoted(field.name) + " loopt voorbij het einde van de invoer (" +
                         std::to_string(length) + " bytes aangekondigd, " + std::to_string(read) + " aanwezig)");
        ended_ = true;
        record.fields.resize(used_);
        return true;
    }
    if (keeping_) {
        countCharacters(field.value, length);
        ++used_;
    }
    return false;
}

namespace {

bool IsContinuation(int byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that a lead byte begins; 0 for a byte
// that begins none.
std::size_t SequenceLength(int byte) {
    if (byte < 0x80) return 1;
    if ((byte & 0xE0) == 0xC0) return 2;
    if ((byte & 0xF0) == 0xE0) return 3;
    if ((byte & 0xF8) == 0xF0) return 4;
    return 0;
}

// The bytes at the end of text that begin a UTF-8 sequence without ending
// it (0 to 3).
std::size_t CutSequence(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (IsContinuation(byte)) continue;
        return SequenceLength(byte) > back ? back : 0;
    }
    return 0;
}

// The characters of text as UTF-8; nullopt when it is not UTF-8.
std::optional<std::size_t> Utf8Characters(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(text, i, codePoint);
        if (length == 0) return std::nullopt;
        i += length;
    }
    return characters;
}

}  // namespace

// The byte i places behind the next one to read, taken into the buffer as
// it comes (what the stream has at hand, else the next byte); -1 at the end
// of the input, or further ahead than the buffer holds.
int Reader::ahead(std::size_t i) {
    while (static_cast<std::size_t>(end_ - next_) <= i) {
        if (i >= kBuffer || in_->sgetc() == kEof) return -1;
        const std::size_t left = static_cast<std::size_t>(end_ - next_);
        std::memmove(buffer_.get(), next_, left);
        char* const room = buffer_.get() + left;
        const std::streamsize atHand =
            std::clamp<std::streamsize>(in_->in_avail(), 1, static_cast<std::streamsize>(kBuffer - left));
        const std::streamsize got = std::max<std::streamsize>(in_->sgetn(room, atHand), 0);
        next_ = buffer_.get();
        end_ = room + got;
        if (got == 0) return -1;
    }
    return static_cast<unsigned char>(next_[i]);
}

// Whether only blanks stand from i places ahead up to the next "<" or the
// end of the input.
bool Reader::blanksToTag(std::size_t i) {
    for (;; ++i) {
        const int c = ahead(i);
        if (c < 0 || c == '<') return true;
        if (!IsWhiteSpace(static_cast<char>(c))) return false;
    }
}

// A value of length bytes just read, taken as length UTF-8 characters
// instead where its bytes end it uncleanly and its characters cleanly.
void Reader::countCharacters(std::string& value, std::size_t length) {
    const std::size_t cut = value.empty() || static_cast<unsigned char>(value.back()) < 0x80 ? 0 : CutSequence(value);
    if (cut == 0 && blanksToTag(0)) return;  // as a rule
    const auto whole = Utf8Characters(std::string_view(value).substr(0, value.size() - cut));
    if (!whole || *whole == length) return;  // no UTF-8, or no character of more than a byte
    // The characters still missing, the cut one first: their bytes ahead.
    std::size_t characters = *whole;
    std::string rest = value.substr(value.size() - cut);
    std::size_t i = 0;
    while (characters < length || !rest.empty()) {
        const int lead = rest.empty() ? ahead(i++) : static_cast<unsigned char>(rest.front());
        if (lead < 0) return;
        if (rest.empty()) rest.push_back(static_cast<char>(lead));
        const std::size_t size = SequenceLength(lead);
        while (size > 0 && rest.size() < size) {
            const int next = ahead(i++);
            if (next < 0 || !IsContinuation(next)) return;
            rest.push_back(static_cast<char>(next));
        }
        char32_t codePoint = 0;
        if (size == 0 || Utf8SequenceAt(rest, 0, codePoint) != size) return;
        rest.clear();
        ++characters;
    }
    if (!blanksToTag(i)) return;
    value.append(next_, i);
    next_ += i;
    charactersCounted_ = true;
}

// From here on the record's fields are read past, for the reason given.
void Reader::drop(Record& record, const std::string& why) {
    keeping_ = false;
    dropped_ = why;
    Note(record, why);
}

// After "<": the data specifier up to its ">". Text that is not one is
// read up to the next ">" (at most kLongestTag characters), or up to the
// next "<", which is left for the next tag.
Reader::Tag Reader::readTag(Field& field, std::size_t& length) {
    const auto angle = [](char c) { return c == '<' || c == '>'; };
    std::string& tag = field.tag;
    tag.assign(1, '<');
    while (true) {
        if (tag.size() > kLongestTag || (next_ == end_ && !refill())) return Tag::NotATag;
        const char* last =
            next_ + std::min<std::size_t>(kLongestTag + 1 - tag.size(), static_cast<std::size_t>(end_ - next_));
        const char* stop = std::find_if(next_, last, angle);
        const bool closed = stop != last && *stop == '>';
        if (closed) ++stop;
        tag.append(next_, stop);
        next_ = stop;
        if (closed) return classify(field, std::string_view(tag).substr(1, tag.size() - 2), length);
        if (stop != last) return Tag::NotATag;  // at a "<"
    }
}

// After "<": a data specifier of the usual form, all of it at hand (a
// name, a colon, the length's digits, then ">" or a colon, a type and ">"),
// read into the record's next field, which is given, with the length;
// nullptr, and nothing read, for any other text.
Field* Reader::readUsualSpecifier(Record& record, std::size_t& length) {
    constexpr std::ptrdiff_t kMostDigits = 18;  // fewer than a size_t holds
    const char* const begin = next_;
    const char* const last = next_ + std::min<std::size_t>(kLongestTag, static_cast<std::size_t>(end_ - next_));
    const char* p = begin;
    while (p != last && !kNotInName[static_cast<unsigned char>(*p)]) ++p;
    if (p == begin || p == last || *p != ':' || *begin == ' ' || p[-1] == ' ') return nullptr;
    const std::string_view name(begin, static_cast<std::size_t>(p - begin));
    const char* const digits = ++p;
    std::size_t n = 0;
    while (p != last && IsDigit(*p) && p - digits < kMostDigits) {
        n = n * 10 + static_cast<std::size_t>(*p++ - '0');
    }
    if (p == digits || p == last) return nullptr;
    const char* type = p;
    if (*p == ':') {
        type = ++p;
        while (p != last && *p != '>' && *p != ':' && *p != '<') ++p;
        if (p == last) return nullptr;
    }
    if (*p != '>') return nullptr;
    Field& field = slot(record);
    // The "<" read before is still in the buffer: nothing was read since.
    Set(field.tag, std::string_view(begin - 1, static_cast<std::size_t>(p + 2 - begin)));
    Set(field.name, name);
    Set(field.type, std::string_view(type, static_cast<std::size_t>(p - type)));
    next_ = p + 1;
    length = n;
    return &field;
}

// What the data specifier is, by what is between its angle brackets: a
// field (its name, type and length then set), <EOH>, <EOR>, a tag without
// a length, or none.
Reader::Tag Reader::classify(Field& field, std::string_view inside, std::size_t& length) {
    const auto colon = inside.find(':');
    if (colon == std::string::npos) {
        if (SameName(inside, "EOH")) return Tag::EndOfHeader;
        if (SameName(inside, "EOR")) return Tag::EndOfRecord;
        return IsFieldName(inside) ? Tag::Marker : Tag::NotATag;
    }
    const auto typeColon = inside.find(':', colon + 1);
    const std::string_view name = inside.substr(0, colon);
    const std::string_view type = typeColon == std::string::npos ? "" : inside.substr(typeColon + 1);
    const std::string_view digits = inside.substr(colon + 1, typeColon - colon - 1);
    if (!IsFieldName(name) || !ParseLength(digits, length) || type.find(':') != std::string::npos) {
        return Tag::NotATag;
    }
    Set(field.name, name);
    Set(field.type, type);
    return Tag::Field;
}

// The length's bytes, read as they come, into value (nullptr: read past);
// the number of bytes read, less than length when the input ends first. A
// value grows with what arrives, never ahead of it by more than it holds
// already. When memory for it runs out, the rest is read past, and the
// bad_alloc thrown once the value is behind.
std::size_t Reader::readValue(std::string* value, std::size_t length) {
    if (value != nullptr && length <= static_cast<std::size_t>(end_ - next_)) {
        // As a rule the whole of it is at hand.
        const std::string_view bytes(next_, length);
        next_ += length;
        try {
            Set(*value, bytes);
        } catch (const std::bad_alloc&) {
            std::string().swap(*value);
            throw;
        }
        return length;
    }
    if (value != nullptr) value->clear();
    std::size_t read = 0;
    bool memoryFailed = false;
    while (read < length) {
        if (next_ == end_ && !refill()) break;
        const std::size_t piece = std::min<std::size_t>(length - read, end_ - next_);
        if (value != nullptr && !memoryFailed) {
            try {
                value->append(next_, piece);
            } catch (const std::bad_alloc&) {
                std::string().swap(*value);
                memoryFailed = true;
            }
        }
        next_ += piece;
        read += piece;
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

namespace {

constexpr std::string_view kEndOfRecord = "<EOR>\n";

}  // namespace

std::size_t RecordSize(const Record& record, const std::vector<const Field*>& added) {
    std::size_t size = kEndOfRecord.size();
    for (const auto& field : record.fields) size += field.tag.size() + field.value.size() + 1;
    for (const Field* field : added) size += field->tag.size() + field->value.size() + 1;
    return size;
}

void SetRecordText(std::string& text, const Record& record, const std::vector<const Field*>& added) {
    text.resize(RecordSize(record, added));
    char* p = text.data();
    const auto put = [&p](const Field& field) {
        p = std::copy(field.tag.begin(), field.tag.end(), p);
        p = std::copy(field.value.begin(), field.value.end(), p);
        *p++ = ' ';
    };
    for (const auto& field : record.fields) put(field);
    for (const Field* field : added) put(*field);
    std::copy(kEndOfRecord.begin(), kEndOfRecord.end(), p);
}

void WriteRecord(std::ostream& out, const Record& record, const std::vector<const Field*>& added) {
    // Straight to the stream's buffer: what it throws comes through.
    std::streambuf& to = *out.rdbuf();
    const auto write = [&to](const Field& field) {
        to.sputn(field.tag.data(), static_cast<std::streamsize>(field.tag.size()));
        to.sputn(field.value.data(), static_cast<std::streamsize>(field.value.size()));
        to.sputc(' ');
    };
    for (const auto& field : record.fields) write(field);
    for (const Field* field : added) write(*field);
    to.sputn(kEndOfRecord.data(), static_cast<std::streamsize>(kEndOfRecord.size()));
}

std::string RecordText(const Record& record) {
    std::ostringstream text;
    WriteRecord(text, record);
    return text.str();
}

}  // namespace korvex::logbook::adif
