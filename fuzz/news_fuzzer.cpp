// The news bulletin on the maker's news file as the input: it always ends
// in exactly one box, "no news" for an empty page or an HTML page (a
// server's error page), else the text behind its first ten characters
// under a title that carries those ten, cut to 4,000 characters and " …"
// when it is longer.
#include "fuzz/fuzz_support.hpp"
#include "online/news.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const Text page = Input(data, size);
    Window window;
    window.serveEverywhere(page);
    mnuHelpNieuws_Click(window.form);

    const auto& shown = window.dialogs.shown;
    Require(shown.size() == 1 && shown[0].buttons == Buttons::OK, "exactly one box with OK");
    if (page.empty() || page.rfind("<!DOCTYPE", 0) == 0) {
        Require(shown[0].prompt == "Er is geen nieuws." && shown[0].title == "Korvex nieuws", "no news");
    } else {
        const Text text = page.substr(std::min<std::size_t>(10, page.size()));
        const Text cut = text.size() <= 4000 ? text : text.substr(0, 4000) + " \x85";
        Require(shown[0].prompt == cut, "the news behind its date, cut to 4,000 characters");
        Require(shown[0].title == "Korvex Nieuws " + page.substr(0, 10), "the title carries the first ten");
    }
    return 0;
}
