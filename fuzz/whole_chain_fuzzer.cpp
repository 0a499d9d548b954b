// Whole searches on pages chosen by the input: a call sign, then one record
// for each page the chain asks for, in the order it asks (the callbook's
// answers among them), cut at NUL bytes. A record of one byte picks a page
// of the sources simulator: 0xFE the simulator's answer to the request
// itself (so changed call signs and "newcall=" answers lead on as they do
// there), 0xFF a failed fetch, any other byte the page that source has for
// the simulator's call sign of that number. Any longer record is the page.
// Records that run out are empty pages.
#include <map>

#include "fuzz/fuzz_support.hpp"
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/percent_decoding.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::fuzz {
namespace {

using simulator::ParseForm;
namespace pages = simulator::pages;

std::map<std::string, std::string> Query(const Text& url) {
    const auto mark = url.find('?');
    return ParseForm(mark == Text::npos ? "" : url.substr(mark + 1));
}

// What the simulator answers to a request of the chain; source is empty
// for the association's.
Text Simulated(std::optional<Asked> source, const Text& url, const Text& posted) {
    if (!source) return pages::Callbook(ParseForm(posted)["call"]).body;
    auto q = Query(url);
    switch (*source) {
        case Asked::Registry:
            return pages::Registry(q["roepnaam"]).body;
        case Asked::Database:
            return pages::Database(q["keywords"]).body;
        case Asked::Alias:
            return pages::Alias(q["callsign"]).body;
        case Asked::PhoneDirectory:
            break;
    }
    return pages::PhoneDirectory(q["iname"], q["city"], q["street"]).body;
}

// The page the source has for the simulator's call sign of that number.
Text Canned(unsigned char number, std::optional<Asked> source) {
    const auto& all = simulator::CallSigns();
    const simulator::CallSignInfo& info = all[number % all.size()];
    const Text& call = info.callSign;
    if (!source) return pages::Callbook(call).body;
    switch (*source) {
        case Asked::Registry:
            return pages::Registry(call).body;
        case Asked::Database:
            return pages::Database(call).body;
        case Asked::Alias:
            return pages::Alias(call).body;
        case Asked::PhoneDirectory:
            break;
    }
    return pages::PhoneDirectory(info.lblNaam2, Mid(info.lblWoonplaats2, 8), Left(info.lblAdres2, 1)).body;
}

}  // namespace
}  // namespace korvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const auto records = Records(data, size, 400);
    std::size_t next = 1;
    // The page for a request; source is empty for the association.
    const auto answer = [&](std::optional<Asked> source, const Text& url, const Text& posted) -> std::optional<Text> {
        const Text& record = RecordAt(records, next++);
        if (record.size() != 1) return record;
        const auto pick = static_cast<unsigned char>(record[0]);
        if (pick == 0xFF) return std::nullopt;
        if (pick == 0xFE) return Simulated(source, url, posted);
        return Canned(pick, source);
    };
    Window window;
    window.serve([&](const Text& url) { return answer(SourceOf(url), url, ""); });
    window.start(AcceptedCallSign(RecordAt(records, 0)));
    window.answerCallbook([&](const Text& posted) { return answer(std::nullopt, "", posted); });
    window.requireEnded();
    return 0;
}
