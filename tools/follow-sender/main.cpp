// korvex-follow-sender: plays a digital-mode program for Korvex to follow,
// without a radio. Sends a heartbeat and the start-up burst, then types each
// DX call key by key as an operator would and waits, and ends with Close:
//
//   korvex-follow-sender [--to [ADRES:]POORT] [--id NAAM] [--key-ms MS] [--wait-ms MS] [--schema N]
//                        [--log-contact] [--name NAAM] [--replies] DXCALL ...
//
// With --log-contact each DX call's contact is logged after its wait, as
// WSJT-X's Log QSO dialog does (QSO Logged, then Logged ADIF); with
// --replies what comes back (a logbook program's replies, through Korvex's
// forward) is printed as it comes.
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

// The defaults quoted in this text are written by hand, so they must be kept equal to the starting
// values in main: WSJT-X, 150, 4000 and 3. Only --help prints it, on standard output; a wrong
// option gets a one-line message instead.
const char* const kUsage =
    "Gebruik: korvex-follow-sender [--to [ADRES:]POORT] [--id NAAM] [--key-ms MS] [--wait-ms MS]\n"
    "                              [--schema N] [--log-contact] [--name NAAM] [--replies] DXCALL ...\n"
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
    "  --schema N          schemanummer van de berichten (standaard 3)\n"
    "  --log-contact       logt na het wachten de verbinding met elke DX-call, zoals OK in\n"
    "                      Log QSO: QSO Logged (type 5) en Logged ADIF (type 12)\n"
    "  --name NAAM         de naam in de gelogde verbinding (standaard leeg)\n"
    "  --replies           toont wat er terugkomt (antwoorden van een logboekprogramma)\n";

// "antwoord: type 0 van WSJT-X, 32 bytes"
void PrintReply(const std::string& datagram) {
    // A datagram that parses gives its type and sender. One that does not parse but has at least
    // 12 bytes still shows its type, read from bytes 8 to 11 with the highest byte first, after
    // the four-byte magic number and four-byte schema: 00 00 00 0c prints 12. A shorter one shows
    // its size alone.
    std::cout << "antwoord: ";
    const ReadResult read = ReadDatagram(datagram);
    if (const auto* message = std::get_if<Message>(&read)) {
        std::cout << "type " << static_cast<unsigned>(TypeOf(message->body)) << " van " << message->id.value_or("");
    } else if (datagram.size() >= 12) {
        std::cout << "type "
                  << ((static_cast<unsigned char>(datagram[8]) << 24) |
                      (static_cast<unsigned char>(datagram[9]) << 16) |
                      (static_cast<unsigned char>(datagram[10]) << 8) | static_cast<unsigned char>(datagram[11]));
    }
    std::cout << ", " << datagram.size() << " bytes\n" << std::flush;
}

// Waits, printing the replies that come meanwhile when asked to.
void Wait(UdpSender& sender, std::chrono::milliseconds wait, bool replies) {
    if (!replies) {
        std::this_thread::sleep_for(wait);
        return;
    }
    // A fixed deadline on the steady clock keeps the total wait the same however many replies
    // arrive, and a change of the system time does not affect it.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        // Rounding up matters in the last fraction of a millisecond: 0.4 ms rounded down would be
        // a wait of 0, and the loop would spin until the deadline.
        if (const auto reply = sender.receive(std::chrono::ceil<std::chrono::milliseconds>(until - now))) {
            PrintReply(*reply);
        }
    }
}

// Accepts plain decimal digits only, and the whole text must be used. "150" gives 150; an empty
// text, "-5", "12x" and a value too large for unsigned all give nothing.
std::optional<unsigned> Number(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Reads all arguments before opening a socket, so options also apply to calls named before them
// and a wrong option sends nothing. Exit codes are 0 for success or --help, 2 for a wrong argument
// and 1 for a FollowError.
int main(int argc, char** argv) {
    Endpoint to;
    std::string id = "WSJT-X";
    unsigned keyMs = 150, waitMs = 4000, schema = 3;
    bool logContact = false, replies = false;
    std::string name;
    std::vector<std::string> calls;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it again as a
        // call. The value is taken as it stands: "--id --replies" sets the id to "--replies". At
        // the end of the list i stays put and nothing is returned.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Both are assigned inside the conditions below, so an option whose value is missing or
        // not a number falls through to the branch for unknown options. "--key-ms abc" ends there,
        // and the message names --key-ms.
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
        } else if (arg == "--name" && (given = value())) {
            name = *given;
        } else if (arg == "--log-contact") {
            logContact = true;
        } else if (arg == "--replies") {
            replies = true;
        } else if ((arg == "--key-ms" || arg == "--wait-ms" || arg == "--schema") && (given = value()) &&
                   (number = Number(*given))) {
            (arg == "--key-ms" ? keyMs : arg == "--wait-ms" ? waitMs : schema) = *number;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "korvex-follow-sender: onbekende optie of ontbrekende waarde: " << arg << "\n";
            return 2;
        } else {
            calls.push_back(arg);
        }
    }
    try {
        // The station sends through this object and Wait receives through it. They must share one
        // socket, because replies come back to the port the datagrams were sent from.
        UdpSender sender(to);
        Station station(sender, id, schema);
        station.heartbeat();
        station.startUp();
        std::cout << id << " stuurt naar " << to.text() << "\n" << std::flush;
        for (const std::string& call : calls) {
            // Blocks while typing: a call of 6 characters at 150 ms has 5 pauses and takes about
            // 750 ms.
            station.typeDxCall(call, std::chrono::milliseconds(keyMs));
            std::cout << "DX Call: " << call << "\n" << std::flush;
            Wait(sender, std::chrono::milliseconds(waitMs), replies);
            // A logged contact gets a second wait below, so that replies to it are printed before
            // the next call is typed.
            if (!logContact) continue;
            QsoLoggedFields contact;
            contact.dxCall = call;
            // Without --name this is an empty text, not a null one: QSO Logged carries it with
            // length 0, and the ADIF record leaves the field out.
            contact.name = name;
            station.logContact(contact);
            std::cout << "gelogd: " << call << "\n" << std::flush;
            Wait(sender, std::chrono::milliseconds(waitMs), replies);
        }
        // Reached only when every send succeeded; a FollowError skips Close and goes straight to
        // the handler.
        station.close();
    } catch (const FollowError& e) {
        std::cerr << "korvex-follow-sender: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
