// Which addresses an update download fetches, and the file name it suggests.
#include "online/download_address.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// The suites check the online address functions without a network: DownloadAddress trims what an
// update description gives, IsDownloadAddress accepts or refuses an address, and DownloadFileName
// derives a file name from one. Each suite pairs a case struct with a table of rows and a single
// test body. The middle suite runs the first two functions in sequence, trimming first and
// checking the trimmed result. A row's name becomes part of the test's name, so it has to be
// unique in its table and free of hyphens and blanks.
struct AddressCase {
    const char* name;
    // Text and not a C string, so that a row can carry a NUL byte inside the address.
    Text url;
    bool fetched;
};

class Address : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Address, IsFetchedOnlyWhenAnAbsoluteWebAddress) {
    EXPECT_EQ(IsDownloadAddress(GetParam().url), GetParam().fetched) << GetParam().url;
}

// The sizeof in NulByte counts the literal's closing NUL, hence the minus one; without an explicit
// length the Text would end at "a" and the row would no longer test a NUL. BadPort uses 99999,
// above the highest port 65535. In BrokenEscape "%2." lacks its second hex digit, while "%E9" in
// Escapes is complete. The same letter as a raw byte \xE9 is refused in BeyondAscii.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Address,
    ::testing::Values(AddressCase{"Http", "http://www.mervik.example/software/korvex/korvex-1.0.23.tar.gz", true},
                      AddressCase{"Https", "https://www.mervik.example/korvex.zip", true},
                      AddressCase{"SchemeInCapitals", "HTTP://www.mervik.example/korvex.zip", true},
                      AddressCase{"PortAndQuery", "http://127.0.0.1:8080/get?file=korvex.zip#top", true},
                      AddressCase{"BracketedIPv6", "http://[::1]:8080/korvex.zip", true},
                      AddressCase{"HostOnly", "http://www.mervik.example", true},
                      AddressCase{"Escapes", "http://www.mervik.example/caf%E9.zip", true},
                      AddressCase{"File", "file:///etc/passwd", false},
                      AddressCase{"Javascript", "javascript:alert('Korvex')", false},
                      AddressCase{"Ftp", "ftp://www.mervik.example/korvex.zip", false},
                      AddressCase{"Relative", "/software/korvex/korvex.zip", false},
                      AddressCase{"SchemeRelative", "//www.mervik.example/korvex.zip", false},
                      AddressCase{"NoHost", "http:///korvex.zip", false},
                      AddressCase{"SchemeWithoutSlashes", "http:www.mervik.example/korvex.zip", false},
                      AddressCase{"UserName", "http://gast@www.mervik.example/korvex.zip", false},
                      AddressCase{"BadPort", "http://www.mervik.example:99999/korvex.zip", false},
                      AddressCase{"Blank", "http://www.mervik.example/korvex 1.zip", false},
                      AddressCase{"LineEndBehind", "http://www.mervik.example/korvex.zip\r\n", false},
                      AddressCase{"ControlCharacter", "http://www.mervik.example/\x01korvex.zip", false},
                      AddressCase{"NulByte",
                                  Text("http://www.mervik.example/a\0b", sizeof "http://www.mervik.example/a\0b" - 1),
                                  false},
                      AddressCase{"BeyondAscii", "http://www.mervik.example/caf\xE9.zip", false},
                      AddressCase{"BrokenEscape", "http://www.mervik.example/korvex%2.zip", false},
                      AddressCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HandedOnCase {
    const char* name;
    Text cut;      // as the update description gives it
    Text address;  // what is checked and fetched
    // The verdict on address, not on cut: a text with a line end behind it is refused when it is
    // checked untrimmed.
    bool fetched;
    // Without this, GoogleTest would print the bytes of the struct for a failing row.
    friend void PrintTo(const HandedOnCase& c, std::ostream* os) { *os << c.name; }
};

class HandedOn : public ::testing::TestWithParam<HandedOnCase> {};

// The blanks and line ends around the address are dropped; what stands
// inside it is checked as it is.
TEST_P(HandedOn, IsTheAddressWithoutBlanksAndLineEndsAround) {
    // Trimming has to come before the check: kZip with CR LF behind it passes here only because
    // DownloadAddress has dropped the line end.
    const Text address = DownloadAddress(GetParam().cut);
    EXPECT_EQ(address, GetParam().address);
    EXPECT_EQ(IsDownloadAddress(address), GetParam().fetched) << address;
}

// A Text, so that the rows below can join it to literals with +.
const Text kZip = "http://www.mervik.example/korvex.zip";

// Blanks, tabs, CR and LF go from both ends in any mixture and number. Other control characters
// stay: \x0B and NUL remain on the address and make it refused. NulBehind needs Text(1, '\0'),
// because joining the literal "\0" would add nothing. OnlyALineEnd is trimmed to an empty text,
// which is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Addresses, HandedOn,
    ::testing::Values(HandedOnCase{"AsItIs", kZip, kZip, true}, HandedOnCase{"CrLfBehind", kZip + "\r\n", kZip, true},
                      HandedOnCase{"LfBehind", kZip + "\n", kZip, true},
                      HandedOnCase{"CrLfTwiceBehind", kZip + "\r\n\r\n", kZip, true},
                      HandedOnCase{"BlanksAndTabsAround", " \t" + kZip + "  \t", kZip, true},
                      HandedOnCase{"LineEndInFront", "\r\n" + kZip, kZip, true},
                      HandedOnCase{"LineEndInside", "http://www.mervik.example/\r\nkorvex.zip",
                                   "http://www.mervik.example/\r\nkorvex.zip", false},
                      HandedOnCase{"ControlCharacterInside", "http://www.mervik.example/korvex\x01.zip\r\n",
                                   "http://www.mervik.example/korvex\x01.zip", false},
                      HandedOnCase{"BlankInside", " http://www.mervik.example/korvex 1.zip ",
                                   "http://www.mervik.example/korvex 1.zip", false},
                      HandedOnCase{"OtherControlCharacterBehind", kZip + "\x0B", kZip + "\x0B", false},
                      HandedOnCase{"NulBehind", kZip + Text(1, '\0'), kZip + Text(1, '\0'), false},
                      HandedOnCase{"OnlyALineEnd", "\r\n", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    Text url;
    Text fileName;
};

class FileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileName, IsTheLastPathSegmentMadeSafe) {
    EXPECT_EQ(DownloadFileName(GetParam().url), GetParam().fileName) << GetParam().url;
}

// The segment is taken before its escapes are decoded: "a%2F..%2F..%2Fetc%2Fpasswd" stays one
// segment, and each decoded slash turns into an underscore, giving "a_.._.._etc_passwd". Decoded
// backslashes, line feeds and NULs are replaced in the same way. Leading dots and outer blanks are
// dropped, so ".." leaves nothing and the fallback name is used, as it is for an address without a
// last segment. Of 300 characters the first 100 remain.
INSTANTIATE_TEST_SUITE_P(
    Addresses, FileName,
    ::testing::Values(NameCase{"LastSegment", "http://h/software/korvex/korvex-1.0.23.tar.gz", "korvex-1.0.23.tar.gz"},
                      NameCase{"QueryAndFragmentLeftOut", "http://h/get/korvex.zip?versie=23#boven", "korvex.zip"},
                      NameCase{"EscapesDecoded", "http://h/Korvex%20setup%20caf%E9.zip", "Korvex setup caf\xE9.zip"},
                      NameCase{"EncodedSlashesMakeNoPath", "http://h/a%2F..%2F..%2Fetc%2Fpasswd", "a_.._.._etc_passwd"},
                      NameCase{"BackslashAndControlCharacters", "http://h/a%5Cb%0Ac%00d", "a_b_c_d"},
                      NameCase{"NoHiddenFile", "http://h/.bashrc", "bashrc"},
                      NameCase{"DotsOnly", "http://h/files/..", kDownloadFallbackName},
                      NameCase{"EncodedDotsOnly", "http://h/files/%2E%2E", kDownloadFallbackName},
                      NameCase{"BlanksAround", "http://h/%20korvex.zip%20", "korvex.zip"},
                      NameCase{"EndsInASlash", "http://h/software/korvex/", kDownloadFallbackName},
                      NameCase{"HostOnly", "http://h", kDownloadFallbackName},
                      NameCase{"LongNameCut", "http://h/" + std::string(300, 'k'), std::string(100, 'k')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
