// The amateur database's record and the alias directory's page, cut by
// KADOLT: a call sign, the database's page and the alias page, cut at NUL
// bytes. Every database request is answered with that one page, so a
// changed call sign in it leads to the same record again.
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const auto records = Records(data, size, 3);
    Window window;
    window.serve([&](const Text& url) -> std::optional<Text> {
        switch (SourceOf(url)) {
            case Asked::Database:
                return RecordAt(records, 1);
            case Asked::Alias:
                return RecordAt(records, 2);
            default:
                return Text();
        }
    });
    window.start(AcceptedCallSign(RecordAt(records, 0)));
    window.answerCallbook([](const Text&) { return Text(); });
    window.requireEnded();
    // Each followed change asks the registry and the database once more;
    // at most ten are followed.
    Require(window.inet1.opened.size() <= 2 * 11, "at most ten changed call signs are followed");
    Require(window.inet.opened.size() <= 1, "the alias directory is asked at most once");
    return 0;
}
