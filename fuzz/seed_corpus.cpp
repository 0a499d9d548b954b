// Writes the fuzz targets' seed corpus from the sources simulator's pages:
//
//   korvex-fuzz-seeds DIRECTORY
//
// writes DIRECTORY/TARGET/NAME for every target: one file per built-in call
// sign for the chain's targets, in the record layout each reads (records
// cut at NUL bytes), every version of the maker's files for theirs, and a
// few texts for the codec.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/text.hpp"
#include "follow/wsjtx_messages.hpp"
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace {

namespace fs = std::filesystem;
namespace pages = korvex::simulator::pages;

// Directories are made on demand, and a file of the same name is replaced, so a second run leaves
// the same corpus. Binary mode matters because the seeds hold NUL bytes and bare CR or LF that a
// text stream may translate on some platforms.
void Write(const fs::path& directory, const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(directory / target);
    std::ofstream(directory / target / name, std::ios::binary) << bytes;
}

std::string Joined(std::initializer_list<std::string> records) {
    std::string joined;
    bool first = true;
    for (const std::string& record : records) {
        // The flag, not joined.empty(), decides on the separator: an empty first record still gets
        // its NUL, so {"", "x"} becomes two records and each later one keeps its place.
        if (!first) joined += '\0';
        joined += record;
        first = false;
    }
    return joined;
}

// A file name for a call sign as typed ("PA8NU " ends in a blank).
std::string FileName(const std::string& callSign) {
    // A blank becomes '_' rather than being dropped, so "PA8NU " gives "PA8NU_" and does not
    // overwrite the seed of "PA8NU".
    std::string name = callSign;
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

// Datagrams framed as the follow target reads them: a 16-bit length before
// each.
std::string Framed(std::initializer_list<std::string> datagrams, unsigned char stepTensOfMs) {
    // The leading byte counts tens of milliseconds: the follow target multiplies it by 10, so 200
    // stands for 2 seconds between datagrams and 15 for 150 ms.
    std::string framed(1, static_cast<char>(stepTensOfMs));
    for (const std::string& d : datagrams) {
        // High byte first, as the target puts it together: 300 bytes are written as 0x01 0x2C. A
        // datagram must stay below 65,536 bytes to fit these two.
        framed += static_cast<char>(d.size() >> 8);
        framed += static_cast<char>(d.size() & 0xff);
        framed += d;
    }
    return framed;
}

// Only the fields set here differ from a default Status. A dxCall of std::nullopt is a missing
// text, which is not the same value as an empty one.
std::string StatusOf(const std::string& id, const korvex::follow::Utf8& dxCall, std::uint32_t schema = 3) {
    korvex::follow::Status s;
    s.dialFrequency = 14074000;
    s.mode = "FT8";
    s.dxCall = dxCall;
    s.deCall = "PA0KVX";
    s.configurationName = "Default";
    return korvex::follow::WriteDatagram({schema, id, s});
}

void WriteDatagramSeeds(const fs::path& out) {
    namespace follow = korvex::follow;
    const std::string heartbeat = follow::WriteDatagram({3, "WSJT-X", follow::Heartbeat{3, 3, "2.6.1", "b9cbc3"}});
    const std::string close = follow::WriteDatagram({3, "WSJT-X", follow::Close{}});
    const std::string adif = follow::WriteDatagram({3, "JTDX", follow::LoggedAdif{1, "<call:6>PA3XYZ <eor>"}});
    Write(out, "wsjtx_datagrams", "heartbeat_status_close",
          Framed({heartbeat, StatusOf("WSJT-X", std::nullopt), StatusOf("WSJT-X", "PA3XYZ"), close}, 200));
    // Six datagrams at 150 ms put 750 ms between the first and the last, less than the 1,500 ms
    // the target gives DxCalls, so the call sign is still changing within that time.
    Write(out, "wsjtx_datagrams", "typed_key_by_key",
          Framed({StatusOf("WSJT-X", "P"), StatusOf("WSJT-X", "PA"), StatusOf("WSJT-X", "PA3"),
                  StatusOf("WSJT-X", "PA3X"), StatusOf("WSJT-X", "PA3XY"), StatusOf("WSJT-X", "PA3XYZ")},
                 15));
    // Here 2 seconds follow each datagram, longer than those 1,500 ms, so each call sign stands
    // long enough before the next replaces it.
    Write(out, "wsjtx_datagrams", "done_when",
          Framed({StatusOf("WSJT-X", "PA3XYZ"), StatusOf("WSJT-X", "PE1ALI"), StatusOf("WSJT-X", "DL1ABC"),
                  StatusOf("WSJT-X", "PA3XYZ/P")},
                 200));
    // The two Status datagrams carry schema 2, while the ADIF one built above carries 3, so one
    // seed mixes both.
    Write(out, "wsjtx_datagrams", "two_senders_schema_2",
          Framed({StatusOf("WSJT-X", "PA3XYZ", 2), StatusOf("JTDX", "PE1ALI", 2), adif}, 200));
    // The cut comes before the framing, so the length in front matches the shortened datagram and
    // the whole one behind it is still found at its start.
    Write(out, "wsjtx_datagrams", "truncated",
          Framed({StatusOf("WSJT-X", "PA3XYZ").substr(0, 40), StatusOf("WSJT-X", "PD0NON")}, 200));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Gebruik: korvex-fuzz-seeds MAP\n";
        return 2;
    }
    const fs::path out = argv[1];
    for (const auto& info : korvex::simulator::callSigns()) {
        const std::string& call = info.callSign;
        const std::string name = FileName(call);
        // The arguments are those the whole-chain target uses for its canned phone page: the town
        // from its eighth character on and the first character of the address.
        const std::string phone =
            pages::phoneDirectory(info.lblNaam2, korvex::Mid(info.lblWoonplaats2, 8), korvex::Left(info.lblAdres2, 1))
                .body;
        Write(out, "registry_page", name, pages::registry(call).body);
        Write(out, "database_page", name, Joined({call, pages::database(call).body, pages::alias(call).body}));
        Write(out, "callbook_answer", name, Joined({call, pages::callbook(call).body, phone}));
        Write(out, "phone_page", name,
              Joined({info.lblNaam2, info.lblAdres2, info.lblWoonplaats2, info.lblRegio2, phone}));
        // The simulator answers every request: the whole search as it walks there.
        std::string chain = call;
        // The length 2 is needed because a plain literal would end at its NUL. Each turn adds a
        // separator and a record of the single byte 0xFE, which the target answers with the
        // simulator's own page for the request.
        for (int i = 0; i < 16; ++i) chain += std::string("\0\xFE", 2);
        Write(out, "whole_chain", name, chain);
        Write(out, "decoder", name, pages::callbook(call).body);
        Write(out, "contact_links", name, Joined({call, info.lblEmail2, info.lblHomepage2}));
    }
    // Same record order as in the loop: call sign, e-mail address, home page.
    Write(out, "contact_links", "hostile",
          Joined({"PA1<hr>", "a@b.nl?attach=/etc/passwd", "evil.example@127.0.0.1:631/admin"}));
    for (const auto& file : korvex::simulator::updateDescriptions()) {
        Write(out, "update_description", file.name, pages::updateDescription(file.name, "127.0.0.1:8080").body);
    }
    for (const auto& file : korvex::simulator::newsBulletins()) {
        Write(out, "news", file.name, pages::news(file.name).body);
    }
    WriteDatagramSeeds(out);
    Write(out, "codec", "windows1252", pages::callbook("PA3EEE").body);
    // Holds UTF-8 sequences of two, three and four bytes.
    Write(out, "codec", "utf8", "Jos\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x93\xBB");
    // In order: two overlong forms, a surrogate, a value beyond U+10FFFF and a sequence that lacks
    // its last byte.
    Write(out, "codec", "invalid", "\xC0\xAB \xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82");
    return 0;
}
