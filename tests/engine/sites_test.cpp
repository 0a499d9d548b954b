/*
 * Checks how the hosts and limits in sites.ini are read, which values are refused, and how hosts
 * and text are treated on their way into a request. ParseSites works on text and takes the file
 * name only for its messages, while ReadSites takes a path, so most cases need no file. The Sites
 * that comes out goes on to PlaceholderSources, which names the search sources still without a
 * real host. The tests of PercentEncode and NeverResolves stand apart and call those functions
 * directly. No state is shared between tests.
 */
#include "engine/sites.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/percent_encoding.hpp"

namespace korvex {
namespace {

// A file that does not exist is no error: ReadSites returns the defaults. All seven hosts must end
// in .invalid, so that an installation without settings can't reach a real site.
TEST(Sites, DefaultsLieUnderTheReservedInvalidDomain) {
    const Sites s = ReadSites("/nonexistent/dir/sites.ini");
    for (const auto* host : {&s.ezat, &s.kadolt, &s.satalias, &s.veron, &s.telefoongids, &s.vrza, &s.mervik}) {
        EXPECT_TRUE(host->ends_with(".invalid")) << *host;
    }
    EXPECT_EQ(s.timeoutSeconds, 15);
    EXPECT_EQ(s.cacheHours, 168);
    EXPECT_EQ(s.cacheMib, 64);
}

TEST(Sites, ReadsEveryKeyAndKeepsDefaultsForMissingOnes) {
    // Mixes what the parser has to put up with: a comment line, both kinds of line ending, blanks
    // around the equals sign, and section and key names in capitals or small letters. The IPv6
    // address keeps its brackets, which separate it from the port.
    const Sites s = ParseSites(
        "; local simulator\n"
        "[sites]\r\n"
        "EZAT = 127.0.0.1:8080\r\n"
        "kadolt=db.example.org\n"
        "SATALIAS=[::1]:9000\n"
        "[TRANSFER]\n"
        "TIMEOUT=3\n"
        "[Cache]\n"
        "hours=0\n",
        "sites.ini");
    EXPECT_EQ(s.ezat, "127.0.0.1:8080");
    EXPECT_EQ(s.kadolt, "db.example.org");
    EXPECT_EQ(s.satalias, "[::1]:9000");
    // VERON is missing from the text and is compared with a fresh Sites, so the test holds if the
    // default changes.
    EXPECT_EQ(s.veron, Sites{}.veron);
    EXPECT_EQ(s.timeoutSeconds, 3);
    EXPECT_EQ(s.cacheHours, 0);  // no cache
    EXPECT_EQ(s.cacheMib, 64);
}

struct BadValue {
    // The second string is the key that the error message has to name.
    std::string content, mentions;
    friend void PrintTo(const BadValue& v, std::ostream* os) { *os << v.content; }
};

class MalformedSites : public ::testing::TestWithParam<BadValue> {};

// Bad values must raise SitesError and not fall back to a default, and the message must tell the
// user both which file and which key to mend. An exception of another type isn't caught here and
// fails the test.
TEST_P(MalformedSites, NameTheFileAndKey) {
    try {
        ParseSites(GetParam().content, "/opt/korvex/sites.ini");
        FAIL() << "accepted " << GetParam().content;
    } catch (const SitesError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("/opt/korvex/sites.ini"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
    }
}

// The ports 0 and 70000 lie on either side of the valid range of 1 to 65535. A key with nothing
// behind it is an error, unlike a key that is left out. HOURS may be 0 but not negative, MIB may
// not be 0, and a number followed by a unit, as in 64M, is refused as a whole.
INSTANTIATE_TEST_SUITE_P(
    Values, MalformedSites,
    ::testing::Values(BadValue{"[SITES]\nVERON=http://veron.example/\n", "VERON"},  // a scheme or path is no host
                      BadValue{"[SITES]\nEZAT=host:0\n", "EZAT"}, BadValue{"[SITES]\nEZAT=host:70000\n", "EZAT"},
                      BadValue{"[SITES]\nMERVIK=\n", "MERVIK"}, BadValue{"[SITES]\nTELEFOONGIDS=a b\n", "TELEFOONGIDS"},
                      BadValue{"[SITES]\nKADOLT=host/evil?x=\n", "KADOLT"},
                      // An empty label: taken for a real host, it would be
                      // asked of a name server.
                      BadValue{"[SITES]\nEZAT=ezat.invalid..\n", "EZAT"},
                      BadValue{"[SITES]\nVERON=veron..example.nl\n", "VERON"},
                      BadValue{"[SITES]\nSATALIAS=.satalias.example\n", "SATALIAS"},
                      BadValue{"[SITES]\nVRZA=vrza.example..:8080\n", "VRZA"},
                      BadValue{"[SITES]\nMERVIK=.\n", "MERVIK"}, BadValue{"[TRANSFER]\nTIMEOUT=0\n", "TIMEOUT"},
                      BadValue{"[TRANSFER]\nTIMEOUT=ten\n", "TIMEOUT"}, BadValue{"[CACHE]\nHOURS=-1\n", "HOURS"},
                      BadValue{"[CACHE]\nHOURS=8761\n", "HOURS"}, BadValue{"[CACHE]\nMIB=0\n", "MIB"},
                      BadValue{"[CACHE]\nMIB=64M\n", "MIB"}));

TEST(Sites, ReadsAFile) {
    const std::string path = ::testing::TempDir() + "/sites_test.ini";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before ReadSites opens the file.
    std::ofstream(path) << "[SITES]\nVRZA=vrza.example:81\n";
    EXPECT_EQ(ReadSites(path).vrza, "vrza.example:81");
    std::remove(path.c_str());
}

// Which sources a search would ask at a placeholder host.
struct PlaceholderCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the other cases.
    const char* name;
    const char* file;  // the sites.ini
    // Compared as a vector, so the order of the sources counts too.
    std::vector<std::string> placeholders;
};

class Placeholders : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(Placeholders, AreTheSearchedSourcesUnderTheInvalidDomain) {
    EXPECT_EQ(PlaceholderSources(ParseSites(GetParam().file, "sites.ini")), GetParam().placeholders);
}

// NoFile stands for empty text, which leaves the five search hosts at their defaults. In
// WrittenAsAPlaceholder the capitals, the final dot, the port and the bare word invalid make no
// difference. In InvalidOnlyInAName the word is not the last label, or is only the tail of a
// longer one as in notinvalid, and those hosts count as real.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placeholders,
    ::testing::Values(
        PlaceholderCase{"NoFile", "", {"EZAT", "KADOLT", "SATALIAS", "VERON", "TELEFOONGIDS"}},
        PlaceholderCase{"EveryHostReal",
                        "[SITES]\nEZAT=127.0.0.1:8080\nKADOLT=db.example.org\nSATALIAS=[::1]:9000\n"
                        "VERON=veron.example.nl\nTELEFOONGIDS=gids.example.nl:80\n",
                        {}},
        PlaceholderCase{
            "SomeLeftOut", "[SITES]\nEZAT=127.0.0.1\nVERON=127.0.0.1\n", {"KADOLT", "SATALIAS", "TELEFOONGIDS"}},
        // Only the sources of a search count: the Web menu's own sites do not.
        PlaceholderCase{"OnlyTheMenusSitesLeft",
                        "[SITES]\nEZAT=a.nl\nKADOLT=b.nl\nSATALIAS=c.nl\nVERON=d.nl\nTELEFOONGIDS=e.nl\n",
                        {}},
        PlaceholderCase{"WrittenAsAPlaceholder",
                        "[SITES]\nEZAT=a.nl\nKADOLT=KADOLT.INVALID\nSATALIAS=c.invalid.:8080\nVERON=invalid\n"
                        "TELEFOONGIDS=e.nl\n",
                        {"KADOLT", "SATALIAS", "VERON"}},
        PlaceholderCase{"InvalidOnlyInAName",
                        "[SITES]\nEZAT=invalid.example.nl\nKADOLT=notinvalid\nSATALIAS=c.nl\nVERON=d.nl\n"
                        "TELEFOONGIDS=e.invalid.nl\n",
                        {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Works byte by byte: 0xE9 becomes %E9, not the two bytes it would have in UTF-8. A blank becomes
// %20 and not a plus sign, and the percent sign is itself encoded, so text that looks encoded
// already is encoded again.
TEST(PercentEncode, PassesUnreservedAndEncodesEveryOtherByte) {
    EXPECT_EQ(PercentEncode("PA3XYZ"), "PA3XYZ");
    EXPECT_EQ(PercentEncode("PA3AB "), "PA3AB%20");
    EXPECT_EQ(PercentEncode("a-b.c_d~e"), "a-b.c_d~e");
    EXPECT_EQ(PercentEncode("'S-GRAVENHAGE"), "%27S-GRAVENHAGE");
    EXPECT_EQ(PercentEncode("Jos\xe9 & Zo+n/?=#%"), "Jos%E9%20%26%20Zo%2Bn%2F%3F%3D%23%25");
    EXPECT_EQ(PercentEncode(""), "");
}

// Only the last label decides, in capitals or small letters and with or without a final dot. The
// empty name and a lone dot have no label to match and give false.
TEST(NeverResolves, NamesUnderTheInvalidDomainAndNoOthers) {
    for (const char* host : {"invalid", "nohost.invalid", "NoHost.INVALID", "a.b.invalid", "nohost.invalid."}) {
        EXPECT_TRUE(NeverResolves(host)) << host;
    }
    for (const char* host : {"", ".", "notinvalid", "invalid.example", "nohost.invalid.example", "nohost.invalidx",
                             "in.valid", "127.0.0.1"}) {
        EXPECT_FALSE(NeverResolves(host)) << host;
    }
}

}  // namespace
}  // namespace korvex
