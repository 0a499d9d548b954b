// Decoding the numeric character references of the association's page.
#include <array>
#include <cstring>

#include "engine/ascii.hpp"
#include "engine/chain.hpp"
#include "engine/character_references.hpp"

namespace korvex {

namespace {

// The number that the three digits of a reference ("&#ddd;") spell.
constexpr std::size_t NumberOf(const char* reference) {
    return static_cast<std::size_t>((reference[2] - '0') * 100 + (reference[3] - '0') * 10 + (reference[4] - '0'));
}

// The character that the reference of each number 000 to 999 becomes, or 0
// for a number that is not in the table.
constexpr std::array<char, 1000> kByNumber = [] {
    std::array<char, 1000> byNumber{};
    for (const auto& row : kCharacterReferences) byNumber[NumberOf(row.reference)] = row.character;
    return byNumber;
}();

// The character of the reference of the table that begins at text, which
// has at least six characters; 0 when none begins there.
char ReferenceAt(const char* text) {
    if (text[1] != '#' || !IsDigit(text[2]) || !IsDigit(text[3]) || !IsDigit(text[4]) || text[5] != ';') return 0;
    return kByNumber[NumberOf(text)];
}

}  // namespace

// Without a rule of its own. Every reference of the table is replaced in
// one pass from left to right. No character it becomes is an ampersand, a
// hash sign, a digit or a semicolon, so no replacement can form or break a
// reference of another row: one pass gives what the rows give applied one
// after the other. Each replacement shortens the page, so it is decoded in
// place, and nothing in it can fail.
void ReplaceEm(Form& f) {
    char* const text = f.Pagina.data();
    const std::size_t size = f.Pagina.size();
    std::size_t read = 0;   // the first character not yet looked at
    std::size_t write = 0;  // where the decoded page ends
    for (;;) {
        const void* ampersand = std::memchr(text + read, '&', size - read);
        const std::size_t at =
            ampersand == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(ampersand) - text);
        if (write != read) std::memmove(text + write, text + read, at - read);
        write += at - read;
        if (at == size) break;
        const char decoded = size - at >= 6 ? ReferenceAt(text + at) : 0;
        text[write++] = decoded != 0 ? decoded : '&';
        read = at + (decoded != 0 ? 6 : 1);
    }
    f.Pagina.resize(write);
}

}  // namespace korvex
