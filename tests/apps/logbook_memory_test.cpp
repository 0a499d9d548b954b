// Reading a logbook stays within its memory bound: a child process reads a
// made-up logbook (made as it is read, never held) under a limit on its
// address space of what it has plus a small constant and a few times the
// largest value. It must end normally, with the exit status of the run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "apps/korvex-lookup/logbook_run.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "engine/display_fields.hpp"
#include "tests/support/process_status.hpp"

namespace korvex::lookup {
namespace {

constexpr long kMiB = 1 << 20;

// A logbook of a head, a unit written count times (the unit made from its
// number), and a tail, made as it is read.
class MadeUp : public std::streambuf {
public:
    MadeUp(std::string head, long count, std::function<std::string(long)> unit, std::string tail)
        : head_(std::move(head)), count_(count), unit_(std::move(unit)), tail_(std::move(tail)) {
        set(head_);
    }

protected:
    int_type underflow() override {
        if (next_ < count_) {
            piece_.clear();
            while (next_ < count_ && piece_.size() < (1 << 16)) piece_ += unit_(next_++);
            set(piece_);
        } else if (!tailGiven_) {
            tailGiven_ = true;
            set(tail_);
        } else {
            return traits_type::eof();
        }
        return gptr() == egptr() ? underflow() : traits_type::to_int_type(*gptr());
    }

private:
    void set(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }

    std::string head_;
    long count_;
    long next_ = 0;
    std::function<std::string(long)> unit_;
    std::string tail_;
    std::string piece_;
    bool tailGiven_ = false;
};

// Counts what is written, and keeps its last bytes.
class Counted : public std::streambuf {
public:
    long size = 0;
    std::string last;

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        size += count;
        last.append(text, static_cast<std::size_t>(count));
        if (last.size() > 4096) last.erase(0, last.size() - 256);
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char ch = traits_type::to_char_type(c);
            xsputn(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
};

long AddressSpaceNow() { return static_cast<long>(korvex::testing::OwnStatusBytes("VmSize:")); }

struct Ended {
    int status = -1;  // the exit status; -1 when the child did not exit
    int signal = 0;
};

// The run in a child under the limit: what it has now plus budget bytes.
// The child's exit status is the run's; 90 + x for what the test checks
// in it: the output's size below least (1), its end without tail (2), or
// memory that ran out where it should not (3).
// The search answers "K. Bakker" unless another is given.
Ended UnderLimit(long budget, Format format, const std::function<std::streambuf*()>& input, long least = 0,
                 const std::string& tail = "", bool memoryMayRunOut = false, SearchFunction search = {}) {
    const pid_t child = fork();
    if (child == 0) {
        std::streambuf* made = input();
        const rlimit limit{static_cast<rlim_t>(AddressSpaceNow() + budget), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        std::istream in(made);
        Counted counted;
        std::ostream out(&counted);
        std::ostringstream err;
        Progress quiet(0, err, false);
        LogbookRun run{format, false, false, "groot.adi", "20240101 000000"};
        const auto found = [](const std::string& c) {
            LookupResult r;
            r.input = c;
            r.lblNaam2 = "K. Bakker";
            return r;
        };
        const int status = ProcessLogbook(in, run, search ? search : found, quiet, out, err);
        if (counted.size < least) _exit(91);
        if (counted.last.find(tail) == std::string::npos) _exit(92);
        if (!memoryMayRunOut && err.str().find("onvoldoende geheugen") != std::string::npos) _exit(93);
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Ended ended;
    if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    return ended;
}

class MemoryBound : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef KORVEX_ASAN
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
    }
};

const std::string kContact = "<CALL:6>PA3XYZ<EOR>\n";

TEST_F(MemoryBound, AHeaderOfMillionsOfEmptyFields) {
    const Ended ended = UnderLimit(32 * kMiB, Format::Adif, [] {
        return new MadeUp(
            "", 5'000'000, [](long) { return std::string("<X:0>"); }, "<EOH>" + kContact);
    });
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 1) << "the header's fields beyond the bound are left out";
}

TEST_F(MemoryBound, ARecordOfMillionsOfFieldsInAdiAndAdx) {
    Ended ended = UnderLimit(
        32 * kMiB, Format::Adif,
        [] {
            return new MadeUp(
                "<EOH><CALL:6>PA3XYZ", 5'000'000, [](long) { return std::string("<X:1>x"); }, "<EOR>" + kContact);
        },
        0, "<CALL:6>PA3XYZ <NAME:9>K. Bakker <EOR>");
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 1) << "the record is skipped, the next one written";
    ended = UnderLimit(
        32 * kMiB, Format::Adx,
        [] {
            return new MadeUp(
                "<ADX><RECORDS><RECORD>", 3'000'000, [](long) { return std::string("<X>x</X>"); },
                "</RECORD><RECORD><CALL>PA3XYZ</CALL></RECORD></RECORDS></ADX>");
        },
        0, "</ADX>");
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 1);
}

TEST_F(MemoryBound, MillionsOfDistinctForeignCallSigns) {
    const auto call = [](long i) {
        const std::string n = std::to_string(1'000'000 + i);
        return "<CALL:9>DL" + n.substr(1) + "A<EOR>";
    };
    Ended ended = UnderLimit(
        32 * kMiB, Format::Adif, [&] { return new MadeUp("<EOH>", 2'000'000, call, kContact); }, 0,
        "<CALL:6>PA3XYZ <NAME:9>K. Bakker");
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
    ended = UnderLimit(32 * kMiB, Format::Json, [&] { return new MadeUp("<EOH>", 2'000'000, call, kContact); });
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
}

TEST_F(MemoryBound, LargeValuesInAdiAndAdx) {
    const long size = 100 * kMiB;
    const auto bytes = [](long) { return std::string(4096, 'x'); };
    Ended ended = UnderLimit(
        16 * kMiB + 4 * size, Format::Adif,
        [&] { return new MadeUp("<CALL:6>PA3XYZ<COMMENT:" + std::to_string(size) + ">", size / 4096, bytes, "<EOR>"); },
        size, "<NAME:9>K. Bakker <EOR>");
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
    ended = UnderLimit(
        16 * kMiB + 4 * size, Format::Adx,
        [&] {
            return new MadeUp("<ADX><RECORDS><RECORD><CALL>PA3XYZ</CALL><COMMENT>", size / 4096, bytes,
                              "</COMMENT></RECORD></RECORDS></ADX>");
        },
        size, "</ADX>");
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
    // A CALL of 10 MB is no call sign: it is not searched, and not kept.
    ended = UnderLimit(
        16 * kMiB + 4 * 10 * kMiB, Format::Adif,
        [&] { return new MadeUp("<CALL:" + std::to_string(10 * kMiB) + ">PA3", 10 * kMiB / 4096, bytes, "<EOR>"); },
        10 * kMiB, "<EOR>");
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
}

// A header or a record of many long fields, however long in all, takes no
// more than twice its own size and a constant: the header is written back
// as it is read and then let go of, a record written in pieces. (A header
// of 600 MB took 2.96 GB; a record of 100 MB, written as ADX, 268 MB.)
struct LongFields {
    const char* name;
    bool header;    // the fields are the header's, else a record's
    bool adxInput;  // the logbook is ADX, else ADI
    Format format;  // what it is written as
};

void PrintTo(const LongFields& c, std::ostream* os) { *os << c.name; }

class LongFieldsBound : public MemoryBound, public ::testing::WithParamInterface<LongFields> {};

TEST_P(LongFieldsBound, IsTwiceTheirSizeAndAConstant) {
    const LongFields& c = GetParam();
    const long count = c.header ? 10'000 : 5'000;
    const std::string value(c.header ? 6'000 : 20'000, 'v');
    const long size = count * static_cast<long>(value.size());
    const auto field = [&](long i) {
        const std::string name = "F" + std::to_string(i);
        return c.adxInput ? "<" + name + ">" + value + "</" + name + ">\n"
                          : "<" + name + ":" + std::to_string(value.size()) + ">" + value + "\n";
    };
    const std::string call = c.adxInput ? "<CALL>PA3XYZ</CALL>" : "<CALL:6>PA3XYZ";
    const std::string head =
        c.adxInput ? (c.header ? "<ADX><HEADER>" : "<ADX><RECORDS><RECORD>" + call) : (c.header ? "" : "<EOH>" + call);
    const std::string tail = c.adxInput ? (c.header ? "</HEADER><RECORDS><RECORD>" + call + "</RECORD></RECORDS></ADX>"
                                                    : "</RECORD></RECORDS></ADX>")
                                        : (c.header ? "<EOH>" + call + "<EOR>" : "<EOR>");
    const Ended ended = UnderLimit(
        32 * kMiB + 2 * size, c.format, [&] { return new MadeUp(head, count, field, tail); }, size,
        c.format == Format::Adx ? "</ADX>" : "<NAME:9>K. Bakker <EOR>");
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongFieldsBound,
                         ::testing::Values(LongFields{"adi_header_as_adi", true, false, Format::Adif},
                                           LongFields{"adi_header_as_adx", true, false, Format::Adx},
                                           LongFields{"adx_header_as_adx", true, true, Format::Adx},
                                           LongFields{"adx_header_as_adi", true, true, Format::Adif},
                                           LongFields{"adi_record_as_adi", false, false, Format::Adif},
                                           LongFields{"adi_record_as_adx", false, false, Format::Adx},
                                           LongFields{"adx_record_as_adx", false, true, Format::Adx},
                                           LongFields{"adx_record_as_adi", false, true, Format::Adif}),
                         [](const ::testing::TestParamInfo<LongFields>& info) { return std::string(info.param.name); });

// What the sources answer decides nothing of a run's memory either: a
// found value is cut to 4,000 characters, and the values kept for the
// stations take at most 16 MiB. (100 stations whose every value was a
// MiB took 1.06 GB as ADI, 1.66 GB as ADX.)
struct Answers {
    const char* name;
    long stations;
    std::size_t valueSize;  // of every value the search finds
    Format format;
    long budget;
};

void PrintTo(const Answers& c, std::ostream* os) { *os << c.name; }

class SourceAnswers : public MemoryBound, public ::testing::WithParamInterface<Answers> {};

TEST_P(SourceAnswers, TakeABoundedRunHoweverLongTheirValues) {
    const Answers& c = GetParam();
    const auto call = [](long i) {
        return std::string("<CALL:6>PA") + std::to_string(i % 10) + static_cast<char>('A' + i / 260 % 26) +
               static_cast<char>('A' + i / 10 % 26) + "A<EOR>\n";
    };
    const auto answers = [&](const std::string& callSign) {
        LookupResult r;
        r.input = callSign;
        const Text value(c.valueSize, 'w');
        for (const DisplayField& field : kDisplayFields) {
            if (field.shows == Shows::Value) r.*field.text = value;
        }
        return r;
    };
    const Ended ended = UnderLimit(
        c.budget, c.format, [&] { return new MadeUp("<EOH>", c.stations, call, ""); }, c.stations * 4000,
        c.format == Format::Adx ? "</ADX>" : "w ... <EOR>", false, answers);
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceAnswers,
    ::testing::Values(Answers{"values_of_a_mebibyte_as_adi", 100, 1 << 20, Format::Adif, 64 * kMiB},
                      Answers{"values_of_a_mebibyte_as_adx", 100, 1 << 20, Format::Adx, 64 * kMiB},
                      Answers{"more_stations_than_are_kept_as_adi", 1000, 8000, Format::Adif, 48 * kMiB},
                      Answers{"more_stations_than_are_kept_as_adx", 1000, 8000, Format::Adx, 48 * kMiB}),
    [](const ::testing::TestParamInfo<Answers>& info) { return std::string(info.param.name); });

// A value larger than memory allows ends its contact, not the program: it
// is skipped, and the contact behind it written.
TEST_F(MemoryBound, AValueThatDoesNotFitSkipsItsContact) {
    const long size = 300 * kMiB;
    const Ended ended = UnderLimit(
        64 * kMiB, Format::Adif,
        [&] {
            return new MadeUp(
                "<CALL:6>PA0QSL<COMMENT:" + std::to_string(size) + ">", size / 4096,
                [](long) { return std::string(4096, 'y'); }, "<EOR>" + kContact);
        },
        0, "<CALL:6>PA3XYZ <NAME:9>K. Bakker", true);
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 1);
}

}  // namespace
}  // namespace korvex::lookup
