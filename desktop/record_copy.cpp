#include "desktop/record_copy.hpp"

#include "engine/display_fields.hpp"

namespace korvex {

namespace {

// The value on one line: CR LF, CR and LF each become a blank.
Text OnOneLine(const Text& value) {
    Text line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The CR of a pair is skipped and its LF gives the blank, so "a\r\nb" becomes "a b", while
        // "a\n\nb" gets two blanks.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        line += value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
    }
    return line;
}

}  // namespace

Text RecordText(const Weergave& w) {
    Text text;
    for (const DisplayField& field : kDisplayFields) {
        const Text& value = (w.*field.field).get();
        if (field.shows != Shows::Value || value.empty()) continue;
        if (!text.empty()) text += '\n';
        text += field.caption + Text(": ") + OnOneLine(value);
    }
    return text;
}

}  // namespace korvex
