// ReplaceEm, the decoding of the association's character references: the
// same as replacing each reference of its table in one pass from left to
// right, leaving no reference of the table behind.
#include "fuzz/fuzz_support.hpp"

namespace {

// The table, as ReplaceEm's references stand for the Windows-1252 byte of
// the same number.
bool InTable(int number) {
    return number == 39 || number == 199 || (number >= 224 && number <= 252 && number != 247 && number != 248);
}

// "&#NNN;" at i with NNN in the table: its number, else -1.
int ReferenceAt(const korvex::Text& text, std::size_t i) {
    if (text.compare(i, 2, "&#") != 0 || i + 6 > text.size() || text[i + 5] != ';') return -1;
    int number = 0;
    for (std::size_t k = i + 2; k < i + 5; ++k) {
        if (text[k] < '0' || text[k] > '9') return -1;
        number = number * 10 + (text[k] - '0');
    }
    return InTable(number) ? number : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const Text page = Input(data, size);
    Text expected;
    for (std::size_t i = 0; i < page.size();) {
        const int number = ReferenceAt(page, i);
        if (number < 0) {
            expected += page[i++];
        } else {
            expected += static_cast<char>(number);
            i += 6;
        }
    }
    Window window;
    window.form.Pagina = page;
    ReplaceEm(window.form);
    const Text& decoded = window.form.Pagina;
    Require(decoded == expected, "every reference of the table is replaced in one pass");
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        Require(ReferenceAt(decoded, i) < 0, "no reference of the table is left");
    }
    return 0;
}
