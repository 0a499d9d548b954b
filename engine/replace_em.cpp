// Decoding the numeric character references of the association's page.
#include "chain.hpp"
#include "character_references.hpp"

namespace korvex {

// Without a rule of its own: a failure ends it with the rows applied so far.
void ReplaceEm(Form& f) {
    for (const auto& row : kCharacterReferences) {
        f.Pagina = ReplaceAll(f.Pagina, row.reference, Text(1, row.character));
    }
}

}  // namespace korvex
