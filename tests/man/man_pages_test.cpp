// The manual pages korvex(1) and korvex-lookup(1) as built: groff and man
// render them without a word of warning, and each documents every option
// and every value that its program's usage lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/command.hpp"
#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::Command;
using testing::FileBytes;
using testing::Ran;

struct Page {
    const char* name;
    const char* program;
};

void PrintTo(const Page& page, std::ostream* out) { *out << page.name << "(1)"; }

std::string PagePath(const Page& page) { return (fs::path(KORVEX_MAN_DIR) / (std::string(page.name) + ".1")).string(); }

// The text of roff without its font changes, its minus signs as hyphens.
std::string Plain(std::string roff) {
    roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(roff, std::regex(R"(\\-)"), "-");
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[group]);
    }
    return found;
}

const std::regex kOption(R"((^|[\s\[|,(])(--?[A-Za-z][A-Za-z-]*))");

// The options the usage names: those of its first lines (up to the first
// blank line) and those that begin a line of the list of options.
std::set<std::string> UsageOptions(const std::string& usage) {
    std::set<std::string> options;
    std::istringstream lines(usage);
    std::string line;
    bool synopsis = true;
    const std::regex listed(R"(^\s*(-[A-Za-z]|--[a-z][a-z-]*)(,\s*(--[a-z][a-z-]*))?)");
    while (std::getline(lines, line)) {
        if (line.empty()) synopsis = false;
        if (synopsis) {
            for (const std::string& option : Matches(line, kOption, 2)) options.insert(option);
        } else if (std::smatch m; std::regex_search(line, m, listed)) {
            options.insert(m[1]);
            if (m[3].matched) options.insert(m[3]);
        }
    }
    return options;
}

// The options that the tag of an entry (the line after .TP) of the page
// names.
std::set<std::string> EntryOptions(const std::string& roff) {
    std::set<std::string> options;
    std::istringstream lines(roff);
    std::string line;
    bool tag = false;
    while (std::getline(lines, line)) {
        if (tag) {
            for (const std::string& option : Matches(Plain(line), kOption, 2)) options.insert(option);
        }
        tag = line == ".TP";
    }
    return options;
}

// Whether word stands in text with no letter, digit or hyphen beside it.
bool HasWord(const std::string& text, const std::string& word) {
    const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const auto end = at + word.size();
        if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !part(text[end]))) return true;
    }
    return false;
}

class ManualPage : public ::testing::TestWithParam<Page> {};

TEST_P(ManualPage, GroffFindsNothingToWarnAbout) {
    const Ran groff = Command("groff -man -ww -z " + PagePath(GetParam()));
    EXPECT_EQ(groff.status, 0) << groff.output;
    EXPECT_EQ(groff.output, "");
}

// As lintian runs man on a page (its groff-message check), at the width of
// a terminal too.
TEST_P(ManualPage, ManRendersItWithoutWarnings) {
    for (const char* width : {"80", "120"}) {
        // What man says on standard error; the page itself goes nowhere.
        const Ran man = Command(std::string("(LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=") + width +
                                " man --warnings -E UTF-8 -l -Tutf8 -Z " + PagePath(GetParam()) + " >/dev/null)");
        EXPECT_EQ(man.status, 0) << man.output;
        EXPECT_EQ(man.output, "") << "at " << width << " columns";
    }
}

TEST_P(ManualPage, DocumentsEveryOptionOfTheUsage) {
    const Ran usage = Command(std::string(GetParam().program) + " --help");
    ASSERT_EQ(usage.status, 0) << usage.output;
    const std::set<std::string> options = UsageOptions(usage.output);
    ASSERT_TRUE(options.count("--help")) << usage.output;
    const std::set<std::string> entries = EntryOptions(FileBytes(PagePath(GetParam())).value_or(""));
    for (const std::string& option : options) EXPECT_TRUE(entries.count(option)) << option << " has no entry";
}

// Such as text, json, csv, adif and adx of "--format text|json|csv|adif|adx".
TEST_P(ManualPage, NamesEveryValueOfTheUsage) {
    const Ran usage = Command(std::string(GetParam().program) + " --help");
    ASSERT_EQ(usage.status, 0) << usage.output;
    const std::string page = Plain(FileBytes(PagePath(GetParam())).value_or(""));
    for (const std::string& choice : Matches(usage.output, std::regex(R"(--[a-z-]+ ([a-z0-9-]+(\|[a-z0-9-]+)+))"), 1)) {
        std::istringstream values(choice);
        for (std::string value; std::getline(values, value, '|');) {
            EXPECT_TRUE(HasWord(page, value)) << value << " of " << choice;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage,
                         ::testing::Values(Page{"korvex", KORVEX_EXE}, Page{"korvex-lookup", KORVEX_LOOKUP_EXE}),
                         [](const ::testing::TestParamInfo<Page>& info) {
                             return std::regex_replace(info.param.name, std::regex("-"), "_");
                         });

}  // namespace
}  // namespace korvex
