// The association's answer, read by the Inet1 StateChanged handler, decoded
// by ReplaceEm and cut, and the phone directory's page that TELEFOON then
// cuts: a call sign, the callbook's answer and the phone page, cut at NUL
// bytes. The association gives the same answer every time it is asked, so a
// "newcall=" answer restarts the search until the bounds stop it.
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const auto records = Records(data, size, 3);
    Window window;
    window.serve([&](const Text& url) -> std::optional<Text> {
        return SourceOf(url) == Asked::PhoneDirectory ? RecordAt(records, 2) : Text();
    });
    window.start(AcceptedCallSign(RecordAt(records, 0)));
    window.answerCallbook([&](const Text&) { return RecordAt(records, 1); });
    window.requireEnded();
    const Text& raw = window.w().Text1;
    Require(raw == RecordAt(records, 1), "Text1 holds the raw answer");
    return 0;
}
