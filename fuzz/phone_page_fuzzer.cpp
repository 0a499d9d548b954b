// The phone directory's page, cut by TELEFOON for the name, address, city
// and region the callbook gave: those four and the page, cut at NUL bytes.
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const auto records = Records(data, size, 5);
    Window window;
    window.serve([&](const Text& url) -> std::optional<Text> {
        return SourceOf(url) == Asked::PhoneDirectory ? RecordAt(records, 4) : Text();
    });
    auto& w = window.w();
    // A search waiting for the association, then given its values.
    window.start("PA3XYZ");
    w.lblNaam2 = RecordAt(records, 0);
    w.lblAdres2 = RecordAt(records, 1);
    w.lblWoonplaats2 = RecordAt(records, 2);
    w.lblRegio2 = RecordAt(records, 3);
    window.inet.opened.clear();
    TELEFOON(window.form);

    Require(!window.form.searching(), "TELEFOON ends the search");
    Require(window.inet.opened.size() <= 1, "the phone directory is asked at most once");
    const bool asked = !window.inet.opened.empty();
    Require(asked == (w.lblNaam2 != "" && Right(w.lblRegio2, 2) != "00"), "asked exactly when there is a name to ask");
    if (asked) {
        Require(w.lblTelefoon2ForeColor == (w.lblTelefoon2 == "Niets gevonden" ? ForeColor::Red : ForeColor::Black),
                "a number in black, nothing found in red", w.lblTelefoon2);
    }
    Require(w.lblTelefoon2 == "Niets gevonden" || w.lblTelefoon2 == "Niet opgezocht" ||
                w.lblTelefoon2.get().size() <= std::min<std::size_t>(11, RecordAt(records, 4).size()),
            "a number is at most eleven characters of the page", w.lblTelefoon2);
    return 0;
}
