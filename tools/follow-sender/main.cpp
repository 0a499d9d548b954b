// korvex-follow-sender: plays a digital-mode program for Korvex to follow,
// without a radio. Sends a heartbeat and the start-up burst, then types each
// DX call key by key as an operator would and waits, and ends with Close:
//
//   korvex-follow-sender [--to [ADRES:]POORT] [--id NAAM] [--key-ms MS] [--wait-ms MS] [--schema N] DXCALL ...
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/follow-sender/sender.hpp"

namespace {

using namespace korvex::follow;

const char* const kUsage =
    "Gebruik: korvex-follow-sender [--to [ADRES:]POORT] [--id NAAM] [--key-ms MS] [--wait-ms MS]\n"
    "                              [--schema N] DXCALL ...\n"
    "\n"
    "Speelt WSJT-X voor Korvex: stuurt een heartbeat en de statusberichten van een\n"
    "programma dat opstart, typt dan elke DXCALL toets voor toets in het veld DX Call\n"
    "(een statusbericht per toets), wacht, en sluit af met Close.\n"
    "\n"
    "  --to [ADRES:]POORT  waarheen (standaard 127.0.0.1:2237; een multicastadres gaat\n"
    "                      over de loopback-interface)\n"
    "  --id NAAM           de naam van de afzender (standaard WSJT-X)\n"
    "  --key-ms MS         tijd tussen twee toetsen (standaard 150)\n"
    "  --wait-ms MS        wachten na elke DX-call (standaard 4000)\n"
    "  --schema N          schemanummer van de berichten (standaard 3)\n";

// Accepts a whole string of decimal digits or nothing. from_chars takes no leading space or plus
// sign, and for an unsigned type no minus either; a value too large for unsigned sets error. The
// check on end refuses trailing text: "150ms" parses as 150 but stops at the "m", so the result is
// nullopt. "0" is valid.
std::optional<unsigned> Number(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    Endpoint to;
    std::string id = "WSJT-X";
    unsigned keyMs = 150, waitMs = 4000, schema = 3;
    std::vector<std::string> calls;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on to the option's value, so the loop does not see that value as an argument of
        // its own. The conditions below call it after the name has matched, because && stops
        // early; otherwise a plain call would swallow its neighbour. With nothing left it returns
        // nullopt and i stays put.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        std::optional<std::string> given;
        std::optional<unsigned> number;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--to" && (given = value())) {
            const auto parsed = ParseEndpoint(*given);
            if (!parsed) {
                std::cerr << "korvex-follow-sender: --to verwacht [ADRES:]POORT: " << *given << "\n";
                return 2;
            }
            to = *parsed;
        } else if (arg == "--id" && (given = value())) {
            id = *given;
        } else if ((arg == "--key-ms" || arg == "--wait-ms" || arg == "--schema") && (given = value()) &&
                   (number = Number(*given))) {
            (arg == "--key-ms" ? keyMs : arg == "--wait-ms" ? waitMs : schema) = *number;
        } else if (!arg.empty() && arg[0] == '-') {
            // A known option lands here too when its value is missing or is no number. For
            // "--key-ms abc" i already points at "abc", but arg still refers to "--key-ms", so the
            // message names the option.
            std::cerr << "korvex-follow-sender: onbekende optie of ontbrekende waarde: " << arg << "\n";
            return 2;
        } else {
            // Calls are collected first and sent after the loop, so an option placed after a call
            // still applies to it.
            calls.push_back(arg);
        }
    }
    try {
        UdpSender sender(to);
        Station station(sender, id, schema);
        station.Heartbeat();
        station.StartUp();
        std::cout << id << " stuurt naar " << to.text() << "\n" << std::flush;
        for (const std::string& call : calls) {
            // Blocks while typing: a call of 6 characters at the standard 150 ms has 5 pauses, 750
            // ms in all, before the 4000 ms wait starts. That wait also follows the last call,
            // ahead of Close.
            station.TypeDxCall(call, std::chrono::milliseconds(keyMs));
            std::cout << "DX Call: " << call << "\n" << std::flush;
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
        station.Close();
    } catch (const FollowError& e) {
        // Socket and send errors end with 1, command line errors with 2. The exception leaves the
        // loop, so the remaining calls and Close are not sent.
        std::cerr << "korvex-follow-sender: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
