// The korvex-sources-simulator executable, started as a process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sites.hpp"
#include "tests/tools/simulator_process.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator {
namespace {

// Only forms the path and creates nothing. The process id keeps test runs going on at the same
// time out of each other's files.
std::filesystem::path TemporaryFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("korvex-simulator-" + std::to_string(getpid()) + "-" + name);
}

TEST(SimulatorExecutable, ServesWritesSitesAndStopsOnSigterm) {
    const auto sitesFile = TemporaryFile("sites.ini");
    std::filesystem::remove(sitesFile);
    SimulatorProcess process({"--port", "0", "--write-sites", sitesFile.string(), "--timeout", "3", "--fault",
                              "veron=500", "--fault", "satalias=close", "--close", "--delay-ms", "5"});
    ASSERT_TRUE(process.started());

    const int port = process.port();
    ASSERT_GT(port, 0);

    std::ifstream file(sitesFile, std::ios::binary);
    ASSERT_TRUE(file) << sitesFile;
    std::stringstream content;
    content << file.rdbuf();
    const Sites sites = ParseSites(content.str(), sitesFile.string());
    EXPECT_EQ(sites.ezat, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(sites.mervik, sites.ezat);
    EXPECT_EQ(sites.timeoutSeconds, 3);

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    client.set_keep_alive(true);
    auto registry = client.Get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA3XYZ");
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->status, 200);
    EXPECT_EQ(registry->get_header_value("Connection"), "close") << "--close";
    EXPECT_NE(registry->body.find("Datum einde"), std::string::npos);
    auto callbook = client.Post("/cgi-bin/clbk.cgi", "call=PA3XYZ", "application/x-www-form-urlencoded");
    ASSERT_TRUE(callbook);
    EXPECT_EQ(callbook->status, 500);
    EXPECT_FALSE(client.Get("/cgi-bin/testalias?callsign=PE1ALI"));

    process.signal(SIGTERM);
    const std::string rest = process.readAll();
    EXPECT_EQ(process.wait(), 0);
    EXPECT_NE(rest.find("GET ezat /callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA3XYZ 200\n"),
              std::string::npos)
        << rest;
    EXPECT_NE(rest.find("POST veron /cgi-bin/clbk.cgi call=PA3XYZ 500"), std::string::npos) << rest;
    EXPECT_NE(rest.find("GET satalias /cgi-bin/testalias?callsign=PE1ALI -"), std::string::npos) << rest;
    EXPECT_NE(rest.find("Bronnensimulator gestopt"), std::string::npos) << rest;
    std::filesystem::remove(sitesFile);
}

TEST(SimulatorExecutable, ServesTheMakersFilesNamedOnItsCommandLine) {
    SimulatorProcess process({"--update", "current", "--news", "crlf", "--download-ms", "0"});
    ASSERT_TRUE(process.started());
    const int port = process.port();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    auto update = client.Get("/software/korvex/korvexupd.txt");
    auto news = client.Get("/software/korvex/news.txt");
    ASSERT_TRUE(update && news);
    EXPECT_NE(update->body.find("MIN=22MAJ=1TXT="), std::string::npos) << update->body;
    EXPECT_EQ(news->body.substr(0, 12), "14-07-2004\r\n");
    process.signal(SIGTERM);
    EXPECT_EQ(process.wait(), 0);
}

TEST(SimulatorExecutable, HelpListsTheVersionsOfTheMakersFiles) {
    SimulatorProcess process({"--help"});
    ASSERT_TRUE(process.started());
    const std::string output = process.readAll();
    EXPECT_EQ(process.wait(), 0);
    for (const auto* files : {&UpdateDescriptions(), &NewsBulletins()}) {
        for (const auto& file : *files) {
            EXPECT_NE(output.find(file.name + ": " + file.description), std::string::npos) << file.name;
        }
    }
}

TEST(SimulatorExecutable, StopsOnSigint) {
    SimulatorProcess process({});
    ASSERT_TRUE(process.started());
    ASSERT_EQ(process.readLine().rfind("Bronnensimulator luistert op 127.0.0.1:", 0), 0u);
    process.signal(SIGINT);
    EXPECT_EQ(process.wait(), 0);
}

// One refused command line and a part of the message it must produce.
struct BadArguments {
    std::vector<std::string> arguments;
    const char* message;
};

// Found by GoogleTest through the type's namespace; a failing case is then shown by its arguments
// instead of its raw bytes.
void PrintTo(const BadArguments& b, std::ostream* os) {
    for (const auto& a : b.arguments) *os << a << ' ';
}

class SimulatorExecutableArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(SimulatorExecutableArguments, AreRefusedWithADutchMessage) {
    SimulatorProcess process(GetParam().arguments);
    ASSERT_TRUE(process.started());
    const std::string output = process.readAll();
    EXPECT_EQ(process.wait(), 2);
    EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
}

// Covers values just out of range (65536 is one above the highest port, a time-out of 0), text
// where a number belongs, unknown names, and options whose value is missing, also behind an option
// that takes none.
INSTANTIATE_TEST_SUITE_P(Cases, SimulatorExecutableArguments,
                         ::testing::Values(BadArguments{{"--port", "65536"}, "Ongeldige poort"},
                                           BadArguments{{"--port"}, "hoort een waarde"},
                                           BadArguments{{"--fault", "ezat"}, "Ongeldige storing"},
                                           BadArguments{{"--fault", "nergens=empty"}, "Ongeldige storing"},
                                           BadArguments{{"--fault", "ezat=traag"}, "Ongeldige storing"},
                                           BadArguments{{"--timeout", "0"}, "Ongeldige time-out"},
                                           BadArguments{{"--slow-ms", "-5"}, "Ongeldige wachttijd"},
                                           BadArguments{{"--delay-ms", "x"}, "Ongeldige wachttijd"},
                                           BadArguments{{"--close", "--delay-ms"}, "hoort een waarde"},
                                           BadArguments{{"--update", "nieuwer"}, "Onbekende korvexupd.txt: nieuwer"},
                                           BadArguments{{"--news", "gisteren"}, "Onbekende news.txt: gisteren"},
                                           BadArguments{{"--download-ms", "snel"}, "Ongeldige duur van een download"},
                                           BadArguments{{"--verbose", "1"}, "Onbekende optie"}));

TEST(SimulatorExecutable, ReportsAPortThatIsTaken) {
    // A plain listening socket holds a port.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    SimulatorProcess process({"--port", std::to_string(port)});
    ASSERT_TRUE(process.started());
    const std::string output = process.readAll();
    EXPECT_EQ(process.wait(), 1);
    EXPECT_NE(output.find("Kan niet luisteren op 127.0.0.1:" + std::to_string(port)), std::string::npos) << output;
    close(holder);
}

}  // namespace
}  // namespace korvex::simulator
