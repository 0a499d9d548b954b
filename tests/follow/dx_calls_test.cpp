// Datagrams checked and counted before their DX calls are settled.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "follow/dx_calls.hpp"
#include "follow/wsjtx_messages.hpp"

namespace korvex::follow {
namespace {

using namespace std::chrono_literals;

// Both arguments take std::nullopt as well as text, so the same helper also builds the null
// strings of the last test.
std::string StatusFrom(const Utf8& id, const Utf8& dxCall) {
    Status s;
    s.fields = Status::kLeastFields;
    s.dxCall = dxCall;
    return WriteDatagram(Message{3, id, s});
}

// The counter is a pointer to member, so one test body can check a different field of Counters for
// each case.
struct IgnoredCase {
    const char* name;
    std::string datagram;
    std::uint64_t Counters::*counter;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the datagram.
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class Ignored : public ::testing::TestWithParam<IgnoredCase> {};

// Between two keys of the operator's typing: ignored whole, counted, and
// the call being typed still settles as it would have.
TEST_P(Ignored, IsCountedAndChangesNothing) {
    DxCalls dx(1500ms);
    const auto t0 = DxCalls::Clock::now();
    dx.Receive(StatusFrom("WSJT-X", "PA3XYZ"), t0);
    // The bad datagram comes at 1000 ms, inside the 1500 ms wait that began at t0. Had it
    // restarted the wait, PA3XYZ would not be due before 2500 ms and the check at 1500 ms would
    // find nothing.
    EXPECT_FALSE(dx.Receive(GetParam().datagram, t0 + 1000ms));
    // Calls and member access bind tighter than .*, so this reads the counter that the case points
    // to.
    EXPECT_EQ(dx.counters().*GetParam().counter, 1u);
    EXPECT_EQ(dx.counters().datagrams, 2u);
    EXPECT_EQ(dx.counters().statuses, 1u);
    EXPECT_EQ(dx.Due(t0 + 1500ms), (std::vector<DxCalls::Settled>{{"WSJT-X", "PA3XYZ"}}));
    EXPECT_EQ(dx.Senders(), std::vector<std::string>{"WSJT-X"});
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, Ignored,
    ::testing::Values(IgnoredCase{"truncated", StatusFrom("WSJT-X", "PA3XY").substr(0, 30), &Counters::truncated},
                      IgnoredCase{"wrong_magic", std::string(40, 'x'), &Counters::wrongMagic},
                      IgnoredCase{"old_schema",
                                  [] {
                                      std::string d = StatusFrom("WSJT-X", "PA3XY");
                                      // The schema number follows the four bytes of the magic,
                                      // high byte first, so byte 7 is its lowest byte and 3
                                      // becomes 1.
                                      d[7] = 1;
                                      return d;
                                  }(),
                                  &Counters::oldSchema},
                      IgnoredCase{"a_decode", WriteDatagram(Message{3, "WSJT-X", Close{}}).replace(11, 1, 1, '\x02'),
                                  &Counters::unknownType},
                      IgnoredCase{"dx_call_with_an_escape", StatusFrom("WSJT-X", "PA3\x1b[31m"), &Counters::badDxCall},
                      IgnoredCase{"dx_call_with_a_line_end", StatusFrom("WSJT-X", "PA3XY\r\n"), &Counters::badDxCall},
                      IgnoredCase{"dx_call_not_utf8", StatusFrom("WSJT-X", "PA3\xff"), &Counters::badDxCall},
                      IgnoredCase{"dx_call_too_long", StatusFrom("WSJT-X", std::string(33, 'P')), &Counters::badDxCall},
                      IgnoredCase{"sender_id_not_utf8", StatusFrom("WSJT\xc0\xaf", "PA3XY"), &Counters::badSenderId},
                      IgnoredCase{"sender_id_with_a_bell", StatusFrom("WSJT-X\a", "PA3XY"), &Counters::badSenderId},
                      IgnoredCase{"sender_id_too_long", StatusFrom(std::string(65, 'W'), "PA3XY"),
                                  &Counters::badSenderId}),
    [](const ::testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.name); });

TEST(DxCallsTest, ANullSenderIdAndANullDxCallAreEmpty) {
    DxCalls dx(1500ms);
    const auto t0 = DxCalls::Clock::now();
    // Null strings are valid input: the datagram is accepted, settles as a pair of empty strings
    // and raises no fault count.
    EXPECT_TRUE(dx.Receive(StatusFrom(std::nullopt, std::nullopt), t0));
    EXPECT_EQ(dx.Due(t0 + 2s), (std::vector<DxCalls::Settled>{{"", ""}}));
    EXPECT_EQ(dx.counters().faulty(), 0u);
}

}  // namespace
}  // namespace korvex::follow
