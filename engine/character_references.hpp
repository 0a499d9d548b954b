// The numeric character references that the association's page is decoded
// with, in the order of their rows.
#pragma once

#include <array>

namespace korvex {

struct CharacterReference {
    const char* reference;  // six characters: "&#", three digits, ";"
    char character;         // the Windows-1252 character of the same number
};

// Nothing else is decoded: other numbers, other spellings of a number,
// named and hexadecimal references stay as they are.
inline constexpr std::array<CharacterReference, 29> kCharacterReferences = {{
    {"&#039;", '\x27'}, {"&#199;", '\xC7'}, {"&#224;", '\xE0'}, {"&#225;", '\xE1'}, {"&#226;", '\xE2'},
    {"&#227;", '\xE3'}, {"&#228;", '\xE4'}, {"&#229;", '\xE5'}, {"&#230;", '\xE6'}, {"&#231;", '\xE7'},
    {"&#232;", '\xE8'}, {"&#233;", '\xE9'}, {"&#234;", '\xEA'}, {"&#235;", '\xEB'}, {"&#236;", '\xEC'},
    {"&#237;", '\xED'}, {"&#238;", '\xEE'}, {"&#239;", '\xEF'}, {"&#240;", '\xF0'}, {"&#241;", '\xF1'},
    {"&#242;", '\xF2'}, {"&#243;", '\xF3'}, {"&#244;", '\xF4'}, {"&#245;", '\xF5'}, {"&#246;", '\xF6'},
    {"&#249;", '\xF9'}, {"&#250;", '\xFA'}, {"&#251;", '\xFB'}, {"&#252;", '\xFC'},
}};

}  // namespace korvex
