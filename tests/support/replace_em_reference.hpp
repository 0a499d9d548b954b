// The decoding of character references as it is defined: each row of the
// table in turn, every occurrence of its reference replaced before the next
// row is applied.
#pragma once

#include "engine/character_references.hpp"
#include "engine/text.hpp"

namespace korvex::testing {

inline Text ReplaceEmRowByRow(Text page) {
    for (const auto& row : kCharacterReferences) page = ReplaceAll(page, row.reference, Text(1, row.character));
    return page;
}

}  // namespace korvex::testing
