/*
 * Orders, finds and copies display fields by walking kDisplayFields, whose member pointers let one
 * loop serve every field.
 */
#include "engine/display_fields.hpp"

#include <algorithm>

namespace korvex {

std::vector<const DisplayField*> DisplayFieldsBy(int DisplayField::*place) {
    std::vector<const DisplayField*> placed;
    for (const DisplayField& field : kDisplayFields) {
        // Place 0 means none: Text1, with csvColumn 0, drops out of the CSV order but keeps JSON
        // place 19.
        if (field.*place > 0) placed.push_back(&field);
    }
    std::sort(placed.begin(), placed.end(),
              [place](const DisplayField* a, const DisplayField* b) { return a->*place < b->*place; });
    return placed;
}

const DisplayField* DisplayFieldForAdif(std::string_view name) {
    // Fields without an ADIF name hold nullptr, which must be ruled out before the comparison
    // reads it as a string.
    const auto found =
        std::find_if(std::begin(kDisplayFields), std::end(kDisplayFields),
                     [name](const DisplayField& field) { return field.adif != nullptr && field.adif == name; });
    return found == std::end(kDisplayFields) ? nullptr : &*found;
}

DisplayTexts TextsOf(const Weergave& w) {
    DisplayTexts texts;
    for (const DisplayField& field : kDisplayFields) texts.*field.text = (w.*field.field).get();
    texts.lblTelefoon2ForeColor = w.lblTelefoon2ForeColor;
    return texts;
}

}  // namespace korvex
