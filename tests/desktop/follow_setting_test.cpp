// The window's following setting: its section of korvex.ini and its
// command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/follow_setting.hpp"
#include "tests/support/temp_directory.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

follow::Endpoint At(const char* text) { return *follow::ParseEndpoint(text); }

// A setting that forwards.
FollowSetting Forwarding(FollowSetting setting, std::vector<follow::Endpoint> to,
                         std::optional<std::filesystem::path> log = std::nullopt,
                         logbook::Charset charset = logbook::Charset::Ascii) {
    // Replaces the whole forward member, so addresses, charset and log that the setting already
    // had are dropped. The setting came in by value; the caller's copy stays as it was.
    setting.forward = {std::move(to), charset, std::move(log)};
    return setting;
}

struct StoredCase {
    // Also serves as the GoogleTest parameter name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    std::string file;
    FollowSetting setting;
};

// GoogleTest finds this through the argument's namespace and prints the name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class Stored : public ::testing::TestWithParam<StoredCase> {};

// Compares the complete setting, so a case also checks the keys its file doesn't mention: those
// must equal the defaults in FollowSetting{}.
TEST_P(Stored, IsReadWithTheDefaultsForWhatIsAbsentOrMalformed) {
    testing::TempDirectory dir;
    const auto ini = dir.path() / "korvex.ini";
    // The temporary stream is flushed and closed at the semicolon, before the file is read back.
    std::ofstream(ini) << GetParam().file;
    EXPECT_EQ(ReadFollowSetting(ini.string()), GetParam().setting);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Stored,
    ::testing::Values(
        StoredCase{"no_section", "[SCREENPOS]\nLEFT=250\n", FollowSetting{}},
        StoredCase{"enabled_multicast", "[FOLLOW]\nENABLED=1\nADDRESS=239.255.0.1:2237\nSETTLE=2\n",
                   FollowSetting{true, At("239.255.0.1:2237"), 2000ms, {}}},
        StoredCase{"keys_in_another_case", "[follow]\nenabled=1\naddress=2238\n",
                   FollowSetting{true, At("127.0.0.1:2238"), 1500ms, {}}},
        StoredCase{"malformed_values", "[FOLLOW]\nENABLED=yes\nADDRESS=wsjtx:2237\nSETTLE=61\n", FollowSetting{}},
        StoredCase{"a_decimal_comma", "[FOLLOW]\nSETTLE=0,75\n", FollowSetting{false, At("2237"), 750ms, {}}},
        StoredCase{"forwarding_and_a_log",
                   "[FOLLOW]\nFORWARD=2238, 127.0.0.2:2239\nLOG=/home/op/gelogd.adi\nCHARSET=utf-8\n",
                   Forwarding({}, {At("2238"), At("127.0.0.2:2239")}, "/home/op/gelogd.adi", logbook::Charset::Utf8)},
        StoredCase{"a_malformed_forward_list_forwards_nowhere", "[FOLLOW]\nFORWARD=2238,logbook:2239\n",
                   FollowSetting{}},
        StoredCase{"forwarding_to_itself_forwards_nowhere", "[FOLLOW]\nADDRESS=2240\nFORWARD=2240\n",
                   FollowSetting{false, At("2240"), 1500ms, {}}}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// Writes twice to the same file: first with forwarding and a log, then without. The second write
// has to clear what the first stored, or the next read would go on forwarding.
TEST(FollowSettingWrite, StoresTheForwardOnceItHasHadAValue) {
    testing::TempDirectory dir;
    const auto ini = dir.path() / "korvex.ini";
    const FollowSetting forwarding = Forwarding({true, At("2237"), 1500ms, {}}, {At("2238"), At("2239")}, "/tmp/g.adi");
    WriteFollowSetting(ini.string(), forwarding);
    EXPECT_EQ(ReadFollowSetting(ini.string()), forwarding);
    WriteFollowSetting(ini.string(), FollowSetting{true, At("2237"), 1500ms, {}});
    EXPECT_EQ(ReadFollowSetting(ini.string()), (FollowSetting{true, At("2237"), 1500ms, {}}));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The iterators copy every character, line ends included.
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // FORWARD and LOG stay as empty keys, which read back as no forwarding and no log. A file that
    // never had them doesn't gain them, as the next test shows.
    EXPECT_EQ(text, "[FOLLOW]\nENABLED=1\nADDRESS=127.0.0.1:2237\nFORWARD=\nLOG=\n");
}

TEST(FollowSettingWrite, KeepsTheRestOfTheFile) {
    testing::TempDirectory dir;
    const auto ini = dir.path() / "korvex.ini";
    std::ofstream(ini) << "[SCREENPOS]\nLEFT=375\nTOP=-120\n[FOLLOW]\nSETTLE=3\n";
    // The 1500 ms passed here is not stored: SETTLE=3 stays in the file, so the setting reads back
    // with 3000 ms.
    WriteFollowSetting(ini.string(), FollowSetting{true, At("239.255.0.1:2240"), 1500ms, {}});
    EXPECT_EQ(ReadFollowSetting(ini.string()), (FollowSetting{true, At("239.255.0.1:2240"), 3000ms, {}}));
    std::ifstream in(ini);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keys new to the section are added after its last line, and the lines already there keep
    // their place and text.
    EXPECT_EQ(text, "[SCREENPOS]\nLEFT=375\nTOP=-120\n[FOLLOW]\nSETTLE=3\nENABLED=1\nADDRESS=239.255.0.1:2240\n");
}

// A case with a non-empty error expects an exception and its setting is not compared; with an
// empty error the setting is the expected result.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<FollowSetting> setting;  // nullopt: nothing for this run
    std::string error;                     // when the arguments are refused
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, FollowForThisRunOrAreRefused) {
    // The stored values differ from the defaults, so a result shows where each part came from. In
    // a_port, 2000 ms and the forward to 2299 come from here, while the address comes from the
    // command line and following is switched on although it is stored as off.
    const FollowSetting stored = Forwarding({false, At("239.255.0.1:2237"), 2000ms, {}}, {At("2299")});
    if (!GetParam().error.empty()) {
        try {
            FollowArguments(GetParam().arguments, stored);
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler below and GoogleTest reports it as a failure.
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            // The message is compared in full, including the rejected value that some messages end
            // with.
            EXPECT_EQ(std::string(e.what()), GetParam().error);
        }
        return;
    }
    EXPECT_EQ(FollowArguments(GetParam().arguments, stored), GetParam().setting);
}

// Options may come in either order: --settle 0.5 before --follow still gives 500 ms in place of
// the stored 2000. Repeated --forward options add up to one list, which replaces the stored 2299
// instead of extending it. The options --settle, --forward and --log are refused without --follow,
// and 70000 is refused because a port ends at 65535.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Arguments,
    ::testing::Values(
        ArgumentsCase{"none", {}, std::nullopt, ""},
        ArgumentsCase{
            "a_port", {"--follow", "2237"}, Forwarding({true, At("127.0.0.1:2237"), 2000ms, {}}, {At("2299")}), ""},
        ArgumentsCase{"an_address_and_a_settle_time",
                      {"--settle", "0.5", "--follow", "224.0.0.1:2238"},
                      Forwarding({true, At("224.0.0.1:2238"), 500ms, {}}, {At("2299")}),
                      ""},
        ArgumentsCase{"forward_addresses_in_place_of_the_stored_ones",
                      {"--follow", "2237", "--forward", "2238", "--forward", "127.0.0.1:2239", "--log", "g.adi"},
                      Forwarding({true, At("2237"), 2000ms, {}}, {At("2238"), At("2239")}, "g.adi"),
                      ""},
        ArgumentsCase{
            "forward_alone", {"--forward", "2238"}, std::nullopt, "--forward en --log gelden alleen bij --follow"},
        ArgumentsCase{
            "forward_to_itself",
            {"--follow", "2237", "--forward", "2237"},
            std::nullopt,
            "--forward: doorsturen naar 2237, het adres waarop gevolgd wordt, stuurt elk bericht eindeloos rond"},
        ArgumentsCase{"forward_nowhere",
                      {"--follow", "2237", "--forward", "logbook"},
                      std::nullopt,
                      "--forward verwacht [ADRES:]POORT, zoals 2238 of 127.0.0.1:2238: logbook"},
        ArgumentsCase{"settle_alone", {"--settle", "1"}, std::nullopt, "--settle geldt alleen bij --follow"},
        ArgumentsCase{"no_value", {"--follow"}, std::nullopt, "--follow verwacht een waarde"},
        ArgumentsCase{"bad_address",
                      {"--follow", "70000"},
                      std::nullopt,
                      "--follow verwacht [ADRES:]POORT, zoals 2237 of 239.255.0.1:2237: 70000"},
        ArgumentsCase{"bad_settle",
                      {"--follow", "2237", "--settle", "soon"},
                      std::nullopt,
                      "--settle verwacht een aantal seconden van 0 tot 60: soon"},
        ArgumentsCase{"something_else", {"PA3XYZ"}, std::nullopt, "onbekend argument: PA3XYZ"}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
