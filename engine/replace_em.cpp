// Decoding the numeric character references of the association's page.
#include "chain.hpp"

namespace korvex {

namespace {

// Each reference becomes the one Windows-1252 character of the same number,
// applied in this order. Nothing else is decoded: other numbers, other
// spellings of a number, named and hexadecimal references stay as they are.
constexpr struct {
    const char* reference;
    char character;
} kReferences[29] = {
    {"&#039;", '\x27'}, {"&#199;", '\xC7'}, {"&#224;", '\xE0'}, {"&#225;", '\xE1'},
    {"&#226;", '\xE2'}, {"&#227;", '\xE3'}, {"&#228;", '\xE4'}, {"&#229;", '\xE5'},
    {"&#230;", '\xE6'}, {"&#231;", '\xE7'}, {"&#232;", '\xE8'}, {"&#233;", '\xE9'},
    {"&#234;", '\xEA'}, {"&#235;", '\xEB'}, {"&#236;", '\xEC'}, {"&#237;", '\xED'},
    {"&#238;", '\xEE'}, {"&#239;", '\xEF'}, {"&#240;", '\xF0'}, {"&#241;", '\xF1'},
    {"&#242;", '\xF2'}, {"&#243;", '\xF3'}, {"&#244;", '\xF4'}, {"&#245;", '\xF5'},
    {"&#246;", '\xF6'}, {"&#249;", '\xF9'}, {"&#250;", '\xFA'}, {"&#251;", '\xFB'},
    {"&#252;", '\xFC'},
};

}  // namespace

// Without a rule of its own: a failure ends it with the rows applied so far.
void ReplaceEm(Form& f) {
    for (const auto& row : kReferences) {
        f.Pagina = ReplaceAll(f.Pagina, row.reference, Text(1, row.character));
    }
}

}  // namespace korvex
