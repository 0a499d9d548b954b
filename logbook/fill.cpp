#include "logbook/fill.hpp"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <iterator>
#include <sstream>

#include "codec/ascii_text.hpp"
#include "codec/windows1252.hpp"
#include "engine/ascii.hpp"
#include "engine/captions.hpp"
#include "engine/shown_text.hpp"

namespace korvex::logbook {

namespace {

// Control characters of Windows-1252: C0, DEL, and the five bytes that
// stand for the C1 controls of their number.
bool IsWindows1252Control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return IsControl(c) || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A value the window shows, as written into a single-line field (still in
// Windows-1252): cut to kMaxShownCharacters as the maker's texts are,
// control characters as blanks, no blanks around it; "" for a status text.
Text Value(const Text& shown) {
    Text value = ShownCut(shown);
    std::replace_if(value.begin(), value.end(), IsWindows1252Control, ' ');
    value = Text(TrimBlanks(value));
    return IsNoValueText(value) ? "" : value;
}

// The city of "1234AB AMSTERDAM": what follows a Dutch postcode (four
// digits and two letters, with or without a blank between them, then a
// blank); the whole text when it does not begin with one.
Text City(const Text& postcodeAndCity) {
    const Text& t = postcodeAndCity;
    if (t.size() < 7 || !std::all_of(t.begin(), t.begin() + 4, IsDigit)) return t;
    const std::size_t letters = t[4] == ' ' ? 5 : 4;
    if (t.size() < letters + 4 || !IsLetter(t[letters]) || !IsLetter(t[letters + 1]) || t[letters + 2] != ' ') {
        return t;
    }
    return Text(TrimBlanks(std::string_view(t).substr(letters + 3)));
}

// The window shows the homepage without its scheme; it opens it over http.
Text Web(const Text& homepage) {
    if (homepage.empty()) return "";
    if (StartsWithNoCase(homepage, "http://") || StartsWithNoCase(homepage, "https://")) return homepage;
    return "http://" + homepage;
}

// Name, street, postcode and city, and country, on one line joined by ", "
// or each on a line of its own (ADIF's line end is CR LF); nothing without
// a street or a city.
Text Address(const std::vector<Text>& parts, AddressLines lines) {
    if (parts[1].empty() && parts[2].empty()) return "";
    const char* const separator = lines == AddressLines::One ? ", " : "\r\n";
    Text address;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!address.empty()) address += separator;
        address += part;
    }
    return address;
}

// The value of a contact's field that a display field fills, as the field
// holds it.
Text FoundValue(const DisplayField& from, const DisplayTexts& shown, AddressLines lines) {
    const Text value = Value(shown.*from.text);
    const std::string_view name = from.adif;
    if (name == "ADDRESS") {
        return Address({Value(shown.lblNaam2), value, Value(shown.lblWoonplaats2), Value(shown.lblLand2)}, lines);
    }
    if (name == "QTH") return City(value);
    if (name == "WEB") return Web(value);
    return value;
}

constexpr std::string_view kIntl = "_INTL";

// The name of the field that holds the whole text of a field in ADX.
std::string IntlTwin(std::string_view name) { return std::string(name) + std::string(kIntl); }

// Whether a field that is written has a twin that is written too.
bool HasIntlTwin(std::string_view name) {
    return std::find(std::begin(adif::kWrittenNames), std::end(adif::kWrittenNames), IntlTwin(name)) !=
           std::end(adif::kWrittenNames);
}

// A value of blanks only: white space as the C library takes it, form feed
// and vertical tab included.
bool IsBlankText(std::string_view text) { return std::all_of(text.begin(), text.end(), IsWhiteSpace); }

// The lengths of a record's field names, as a set of bits: bit n for a
// name of n characters, the last bit for all names of that many and more.
class NameLengths {
public:
    explicit NameLengths(const std::vector<adif::Field>& fields) {
        for (const auto& field : fields) bits_ |= bit(field.name.size());
    }
    // Whether a field may have a name of this length.
    bool may(std::size_t length) const { return (bits_ & bit(length)) != 0; }

private:
    static std::uint64_t bit(std::size_t length) { return std::uint64_t{1} << std::min<std::size_t>(length, 63); }
    std::uint64_t bits_ = 0;
};

// The first of the fields with that name; fields.size() when none has it.
std::size_t Position(const std::vector<adif::Field>& fields, const NameLengths& lengths, std::string_view name) {
    if (!lengths.may(name.size())) return fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.size() == name.size() && adif::SameName(fields[i].name, name)) return i;
    }
    return fields.size();
}

// Whether a field holds the _INTL twin of a name (or the name an _INTL
// name is the twin of) with a value.
bool HoldsTwinOf(const adif::Record& record, const NameLengths& lengths, std::string_view name) {
    const bool intl = name.size() > kIntl.size() && adif::SameName(name.substr(name.size() - kIntl.size()), kIntl);
    const std::size_t twinSize = intl ? name.size() - kIntl.size() : name.size() + kIntl.size();
    if (!lengths.may(twinSize)) return false;
    for (const adif::Field& f : record.fields) {
        if (f.name.size() != twinSize) continue;
        const std::string_view n = f.name;
        const bool twin =
            intl ? adif::SameName(n, name.substr(0, twinSize))
                 : adif::SameName(n.substr(0, name.size()), name) && adif::SameName(n.substr(name.size()), kIntl);
        if (twin && !IsBlankText(f.value)) return true;
    }
    return false;
}

}  // namespace

std::vector<adif::Field> FoundFields(const DisplayTexts& shown, const FoundStyle& style) {
    const bool adx = style.format == FileFormat::Adx;
    const bool utf8 = !adx && style.charset == Charset::Utf8;
    std::vector<adif::Field> fields;
    for (const std::string_view name : adif::kWrittenNames) {
        const DisplayField* from = DisplayFieldForAdif(name);
        if (from == nullptr) continue;  // a field of the header, or an _INTL twin
        const Text value = FoundValue(*from, shown, style.address);
        if (value.empty()) continue;
        const bool ours = name.starts_with("APP_");
        fields.push_back(
            adif::MakeField(name, utf8 ? Windows1252ToUtf8(value) : AsciiOf(value), adx && ours ? "S" : ""));
        if (adx && HasIntlTwin(name)) fields.push_back(adif::MakeField(IntlTwin(name), Windows1252ToUtf8(value)));
    }
    return fields;
}

void Fill(adif::Record& record, const std::vector<adif::Field>& found, bool overwrite,
          std::vector<const adif::Field*>& added) {
    added.clear();
    const NameLengths lengths(record.fields);
    // Whether the contact holds a twin is told by its fields as they came,
    // before any is filled: a bit for each of the first found fields,
    // more (rare) in a vector.
    constexpr std::size_t kBits = 64;
    std::bitset<kBits> twinBits;
    std::vector<bool> twinMore(found.size() > kBits ? found.size() - kBits : 0);
    for (std::size_t i = 0; i < found.size() && !overwrite; ++i) {
        const bool held = HoldsTwinOf(record, lengths, found[i].name);
        if (i < kBits) {
            twinBits[i] = held;
        } else {
            twinMore[i - kBits] = held;
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const adif::Field& add = found[i];
        if (add.value.empty() || (i < kBits ? twinBits[i] : twinMore[i - kBits])) continue;
        const std::size_t at = Position(record.fields, lengths, add.name);
        if (at < record.fields.size()) {
            adif::Field& held = record.fields[at];
            if ((!overwrite && !IsBlankText(held.value)) || held.value == add.value) continue;
            held.value = add.value;
            held.tag = adif::Specifier(held.name, add.value.size(), held.type);
            continue;
        }
        // A found field of a name added before takes its place as a held
        // one would.
        const auto before = std::find_if(added.begin(), added.end(),
                                         [&](const adif::Field* f) { return adif::SameName(f->name, add.name); });
        if (before == added.end()) {
            added.push_back(&add);
        } else if ((overwrite || IsBlankText((*before)->value)) && (*before)->value != add.value) {
            *before = &add;
        }
    }
}

void Fill(adif::Record& record, const std::vector<adif::Field>& found, bool overwrite) {
    std::vector<const adif::Field*> added;
    Fill(record, found, overwrite, added);
    for (const adif::Field* field : added) record.fields.push_back(*field);
}

std::optional<FilledRecord> FilledAdiRecord(std::string_view adi, const DisplayTexts& found, Charset charset,
                                            AddressLines address, bool overwrite) {
    std::istringstream in{std::string(adi)};
    adif::Reader reader(in);
    adif::Record contact;
    if (!reader.next(contact) || !contact.error.empty()) return std::nullopt;
    const std::vector<adif::Field> before = contact.fields;
    const std::vector<adif::Field> foundFields = FoundFields(found, {FileFormat::Adi, charset, address});
    std::vector<const adif::Field*> added;
    Fill(contact, foundFields, overwrite, added);
    FilledRecord filled;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (contact.fields[i].value != before[i].value) filled.filled.push_back(AsciiUpper(contact.fields[i].name));
    }
    for (const adif::Field* field : added) filled.filled.push_back(field->name);
    adif::SetRecordText(filled.text, contact, added);
    return filled;
}

}  // namespace korvex::logbook
