// The licence registry's page, cut by IVW, in a whole search whose other
// sources answer with empty pages.
#include "fuzz/fuzz_support.hpp"

// Runs one search from start to finish on fake ports with the whole input, NUL bytes included, as
// the registry's page, then checks the end state and the licence fields' lengths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const Text page = Input(data, size);
    Window window;
    window.serve(
        [&](const Text& url) -> std::optional<Text> { return SourceOf(url) == Asked::Registry ? page : Text(); });
    // The pages must be in place by now, as this assignment itself starts the search.
    window.start("PA3XYZ");
    // An empty text counts as an answer; nullopt would take the failed-request path instead.
    window.answerCallbook([](const Text&) { return Text(); });
    window.requireEnded();
    Require(window.inet1.opened.size() <= 2, "the registry and the database are asked once each");
    const Text& klasse = window.w().lblMachtiging2;
    Require(klasse.size() <= 1, "the licence class is one character", klasse);
    // Only the upper bound is checked, so an empty date passes.
    Require(window.w().lblBeginMachtiging2.get().size() <= 8, "a date has eight characters");
    Require(window.w().lblEindeMachtiging2.get().size() <= 8, "a date has eight characters");
    return 0;
}
