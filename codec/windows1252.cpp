#include "codec/windows1252.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace korvex {

namespace {

// Code points of the bytes 0x80 to 0x9F.
constexpr char32_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-8 form of a code point below 0x10000.
struct Utf8Form {
    char bytes[3];
    unsigned char length;
};

constexpr Utf8Form Encode(char32_t cp) {
    if (cp < 0x80) return {{static_cast<char>(cp), 0, 0}, 1};
    if (cp < 0x800) {
        return {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
    }
    return {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
             static_cast<char>(0x80 | (cp & 0x3F))},
            3};
}

constexpr char32_t CodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHighBlock[byte - 0x80];
    return byte;
}

// The UTF-8 form of every byte.
constexpr std::array<Utf8Form, 256> kUtf8 = [] {
    std::array<Utf8Form, 256> forms{};
    for (int byte = 0; byte < 256; ++byte)
        forms[static_cast<std::size_t>(byte)] = Encode(CodePoint(static_cast<unsigned char>(byte)));
    return forms;
}();

// Eight bytes at a time: a word without a high bit is eight ASCII
// characters, which stay as they are.
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::size_t kWord = sizeof(std::uint64_t);

std::uint64_t Word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, kWord);
    return word;
}

// The bytes of a word that are not ASCII, one high bit each.
std::uint64_t HighBytes(std::uint64_t word) { return word & kHighBits; }
// The index of the first of them (little-endian: the lowest).
std::size_t FirstHighByte(std::uint64_t high) { return static_cast<std::size_t>(__builtin_ctzll(high)) / 8; }

std::size_t Utf8Length(const char* text, std::size_t size) {
    std::size_t length = size;
    std::size_t i = 0;
    for (; i + kWord <= size; i += kWord) {
        for (std::uint64_t high = HighBytes(Word(text + i)); high != 0; high &= high - 1) {
            length += kUtf8[static_cast<unsigned char>(text[i + FirstHighByte(high)])].length - 1u;
        }
    }
    for (; i < size; ++i) length += kUtf8[static_cast<unsigned char>(text[i])].length - 1u;
    return length;
}

char* PutUtf8(char* out, char byte) {
    const Utf8Form& form = kUtf8[static_cast<unsigned char>(byte)];
    out[0] = form.bytes[0];
    if (form.length == 1) return out + 1;
    out[1] = form.bytes[1];
    if (form.length == 2) return out + 2;
    out[2] = form.bytes[2];
    return out + 3;
}

// Whether a code point decoded from a lead byte and `extra` continuation
// bytes is a character UTF-8 may carry in that many bytes: not an overlong
// form (a shorter sequence would do, so C0 AB is no '+'), not a UTF-16
// surrogate, not beyond U+10FFFF.
bool IsScalarValue(char32_t cp, int extra) {
    constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    return cp >= kLeast[extra] && (cp < 0xD800 || cp > 0xDFFF) && cp <= 0x10FFFF;
}

}  // namespace

char32_t Windows1252ToCodePoint(unsigned char byte) { return CodePoint(byte); }

char CodePointToWindows1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHighBlock[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Sized first, then filled: ASCII is copied a word at a time, up to the
// next byte that is not ASCII.
std::string Windows1252ToUtf8(const std::string& text) {
    const char* const in = text.data();
    const std::size_t size = text.size();
    std::string out(Utf8Length(in, size), '\0');
    char* o = out.data();
    std::size_t i = 0;
    while (i + kWord <= size) {
        // A whole word is written; only its ASCII part counts and the rest
        // is written over. Each byte left gives at least one byte of out,
        // so the word fits.
        const std::uint64_t word = Word(in + i);
        std::memcpy(o, &word, kWord);
        const std::uint64_t high = HighBytes(word);
        const std::size_t ascii = high == 0 ? kWord : FirstHighByte(high);
        o += ascii;
        i += ascii;
        if (ascii < kWord) o = PutUtf8(o, in[i++]);
    }
    for (; i < size; ++i) o = PutUtf8(o, in[i]);
    return out;
}

std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return 0;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (!IsScalarValue(cp, extra)) return 0;
    codePoint = cp;
    return static_cast<std::size_t>(extra) + 1;
}

bool IsUtf8(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceAt(text, i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Utf8ToWindows1252(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        const std::size_t length = Utf8SequenceAt(utf8, i, cp);
        if (length == 0) {
            out += '?';
            ++i;
            continue;
        }
        out += CodePointToWindows1252(cp);
        i += length;
    }
    return out;
}

std::string ControlsEscaped(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = static_cast<unsigned char>(text[i]);
        std::size_t length = code < 0x80 ? 1 : Utf8SequenceAt(text, i, code);
        if (length == 0) {  // not UTF-8: the byte itself
            code = static_cast<unsigned char>(text[i]);
            length = 1;
        }
        if (IsControlCharacter(code)) {
            out += "\\x";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace korvex
