// The digital-mode programs' datagrams as the input, and following them on a
// form with fake transfers. The input: one byte, the milliseconds that pass
// between two datagrams, then datagrams, each a 16-bit big-endian length and
// that many bytes (the last one takes what is left). Whatever the bytes:
// - a message that is read was read from as many bytes as it is written
//   in (the fields read, nothing after them: a bool sent as any non-zero
//   byte is written as 1), and reads back the same both ways;
// - the search box is only ever given a call sign that the search takes;
// - every search ends, and no message box is shown;
// - a logged contact's datagram, filled, keeps every byte before and
//   behind the field that is filled, and a filled Name holds no ASCII
//   apostrophe.
#include <chrono>
#include <string_view>

#include "follow/dx_calls.hpp"
#include "follow/follow_search.hpp"
#include "follow/logged_datagrams.hpp"
#include "follow/logged_fill.hpp"
#include "follow/wsjtx_messages.hpp"
#include "fuzz/fuzz_support.hpp"

namespace korvex::fuzz {
namespace {

bool IsTakenCallSign(const Text& text) {
    const auto taken = follow::FollowedCallSign(text);
    return taken && *taken == text;
}

void CheckReader(std::string_view datagram) {
    const follow::ReadResult read = follow::ReadDatagram(datagram);
    const auto* message = std::get_if<follow::Message>(&read);
    if (message == nullptr) return;
    const std::string written = follow::WriteDatagram(*message);
    Require(written.size() <= datagram.size(), "a message is written in no more bytes than it was read from");
    Require(follow::ReadDatagram(datagram.substr(0, written.size())) == read,
            "a message lies in as many bytes as it is written in");
    Require(follow::ReadDatagram(written) == read, "a message written reads back the same");
}

void CheckLogged(std::string_view datagram) {
    const auto logged = follow::ReadLoggedDatagram(datagram);
    if (!logged) return;
    Require(follow::WithValue(datagram, *logged, logged->value) == datagram,
            "the field put back in its place gives the datagram it came from");
    DisplayTexts found;
    found.lblNaam2 = "J. van 't Hof";
    found.lblAdres2 = "Dorpsweg 1";
    found.lblWoonplaats2 = "1234AB 'S-GRAVENHAGE";
    const follow::FilledDatagram filled = follow::FillLogged(datagram, *logged, &found, logbook::Charset::Ascii);
    const std::string_view before = datagram.substr(0, logged->fieldBegins);
    const std::string_view behind = datagram.substr(logged->fieldEnds);
    Require(std::string_view(filled.datagram).substr(0, before.size()) == before,
            "the bytes before the filled field stay");
    Require(filled.datagram.size() >= before.size() + 4 + behind.size() &&
                std::string_view(filled.datagram).substr(filled.datagram.size() - behind.size()) == behind,
            "the bytes behind the filled field stay");
    if (logged->type != follow::MessageType::QsoLogged || filled.filled.empty()) return;
    const auto named = follow::ReadLoggedDatagram(filled.datagram);
    Require(named && named->value && named->value->find('\'') == std::string::npos,
            "a filled name holds no ASCII apostrophe");
}

}  // namespace
}  // namespace korvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    if (size == 0) return 0;
    const std::chrono::milliseconds step(data[0] * 10);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    Window window;
    follow::DxCalls dxCalls(std::chrono::milliseconds(1500));
    follow::FollowSearch search(window.form);
    std::vector<Text> given;  // the texts the search box started searches with
    const Subscription started = window.w().txtZoekRoepnaamEnabled.observe([&](bool enabled) {
        if (!enabled) given.push_back(window.w().txtZoekRoepnaam);
    });
    std::size_t answered = 0;
    const auto serve = [&] {
        for (int turn = 0; turn < 4; ++turn) {
            window.loop.pump();
            while (window.form.searching() && window.inet1.executed.size() > answered) {
                ++answered;
                window.inet1.complete("");
            }
        }
    };

    auto now = follow::DxCalls::Clock::now();
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t length = input.size() - at;
        if (length >= 2) {
            length = std::min<std::size_t>(
                (static_cast<unsigned char>(input[at]) << 8 | static_cast<unsigned char>(input[at + 1])),
                input.size() - at - 2);
            at += 2;
        }
        const std::string_view datagram = input.substr(at, length);
        at += length;
        CheckReader(datagram);
        CheckLogged(datagram);
        dxCalls.receive(datagram, now);
        now += step;
        for (const auto& settled : dxCalls.due(now)) search.settled(settled.dxCall);
        serve();
    }
    now += std::chrono::seconds(2);
    for (const auto& settled : dxCalls.due(now)) search.settled(settled.dxCall);
    serve();

    for (const Text& callSign : given) Require(IsTakenCallSign(callSign), "only call signs are searched", callSign);
    Require(!window.form.searching(), "every search ends");
    Require(window.dialogs.shown.empty(), "following shows no message box");
    Require(dxCalls.senders().size() <= follow::SettleRule::kMostSenders, "the senders kept are bounded");
    return 0;
}
