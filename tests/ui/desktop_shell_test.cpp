// Opening addresses through the desktop: which URL is handed on, that
// scraped text cannot change what it opens, and that a failure to open it
// is told.
#include <gtest/gtest.h>

#include <QUrl>
#include <chrono>
#include <filesystem>
#include <thread>

#include "desktop/modFunctions.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

// Checks the way of an address from the program to the desktop: first the URL made of it, or the
// refusal, then the opener process that gets the URL, then the box that tells of a failure. The
// process tests share one rhythm: open something, wait until the opener script has written down
// what it received, let it end with go(), and serve the loop until the shell or editor has dealt
// with the end. Nothing arrives unless the loop is served, so the waits pump it. The opener's last
// line decides whether a box is due.
struct UrlCase {
    const char* name;
    Text address;
    std::optional<QByteArray> url;  // as handed on, fully encoded; nothing when refused
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class DesktopUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(DesktopUrls, AreExactlyTheAddressOrNothing) {
    const std::optional<QUrl> url = DesktopUrl(GetParam().address);
    // Both hold a URL or neither does; the line after it ends the refused cases, where there is
    // nothing left to compare.
    ASSERT_EQ(url.has_value(), GetParam().url.has_value());
    if (!url) return;
    EXPECT_EQ(url->toEncoded(), *GetParam().url);
    // Looks at the parsed URL as well as its text: a query or fragment here would mean that part
    // of the address had become a parameter for the mail program.
    if (url->scheme() == "mailto") {
        EXPECT_FALSE(url->hasQuery());
        EXPECT_FALSE(url->hasFragment());
    }
}

// In a mail address the characters that could start a parameter are encoded: '?' becomes %3F, '&'
// %26 and '#' %23. A '%' becomes %25, so a%3Fcc=x comes out as a%253Fcc%3Dx and is not decoded
// into a '?' later. A home page keeps its query and its existing %20, but a blank is encoded.
// Accented letters come in as one byte and leave as UTF-8: \xE9 gives %C3%A9.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DesktopUrls,
    ::testing::Values(UrlCase{"Mail", "Mailto:pa3xyz@example.nl", "mailto:pa3xyz@example.nl"},
                      UrlCase{"MailPrefixInAnyCase", "MAILTO:pa3xyz@example.nl", "mailto:pa3xyz@example.nl"},
                      UrlCase{"MailPlusAddress", "Mailto:pa3xyz+radio@example.nl", "mailto:pa3xyz%2Bradio@example.nl"},
                      UrlCase{"MailCannotAttach", "Mailto:a@b.nl?attach=/home/user/.ssh/id_rsa",
                              "mailto:a@b.nl%3Fattach%3D%2Fhome%2Fuser%2F.ssh%2Fid_rsa"},
                      UrlCase{"MailCannotAddParameters", "Mailto:a@b.nl&body=hallo&cc=c@d.nl",
                              "mailto:a@b.nl%26body%3Dhallo%26cc%3Dc@d.nl"},
                      UrlCase{"MailCannotAddAFragment", "Mailto:a@b.nl#x", "mailto:a@b.nl%23x"},
                      UrlCase{"MailPercentStaysLiteral", "Mailto:a%3Fcc=x@b.nl", "mailto:a%253Fcc%3Dx@b.nl"},
                      UrlCase{"MailWithBlank", "Mailto: a@b.nl", "mailto:%20a@b.nl"},
                      UrlCase{"MailAccented", "Mailto:j\xE9r\xF4me@b.nl", "mailto:j%C3%A9r%C3%B4me@b.nl"},
                      UrlCase{"MailEmpty", "Mailto:", std::nullopt},
                      UrlCase{"MailWithLineBreak", "Mailto:a@b.nl\r\nBcc: c@d.nl", std::nullopt},
                      UrlCase{"Homepage", "http://www.example.nl/~pa3xyz", "http://www.example.nl/~pa3xyz"},
                      UrlCase{"HomepageWithQuery", "http://www.example.nl/cgi?call=PA3XYZ&x=1",
                              "http://www.example.nl/cgi?call=PA3XYZ&x=1"},
                      UrlCase{"HomepagePrefixInAnyCase", "HTTP://www.example.nl", "http://www.example.nl"},
                      UrlCase{"HomepageWithBlank", "http://www.example.nl/mijn pagina",
                              "http://www.example.nl/mijn%20pagina"},
                      UrlCase{"HomepagePrefixedTwice", "http://http://www.example.nl", "http://http//www.example.nl"},
                      UrlCase{"HomepageThatIsNoHost", "http://javascript:alert(1)", std::nullopt},
                      // The host opened is the host shown.
                      UrlCase{"HomepageWithUserInformation", "http://evil.example@127.0.0.1:631/admin", std::nullopt},
                      UrlCase{"HomepageWithAnEncodedSlash", "http://good.nl%2F@evil.nl", std::nullopt},
                      UrlCase{"HomepageWithAnEncodedLetter", "http://ex%61mple.nl/", std::nullopt},
                      UrlCase{"HomepageWithABackslashBeforeAnAt", "http://good.nl\\@evil.nl", std::nullopt},
                      UrlCase{"HomepageWithAnAtInThePath", "http://www.example.nl/~pa3xyz/@home",
                              "http://www.example.nl/~pa3xyz/@home"},
                      UrlCase{"HomepageWithAnAtInTheQuery", "http://www.example.nl?van=pa3xyz@example.nl",
                              "http://www.example.nl?van=pa3xyz@example.nl"},
                      UrlCase{"HomepageWithPercentInThePath", "http://www.example.nl/mijn%20pagina",
                              "http://www.example.nl/mijn%20pagina"},
                      UrlCase{"HomepageEmpty", "http://", std::nullopt},
                      UrlCase{"HomepageWithLineBreak", "http://a.nl/\nx", std::nullopt},
                      UrlCase{"OtherScheme", "file:///etc/passwd", std::nullopt},
                      UrlCase{"Https", "https://www.example.nl", std::nullopt},
                      UrlCase{"NoScheme", "www.example.nl", std::nullopt}, UrlCase{"Nothing", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A stand-in for xdg-open: writes its arguments, its session and its
// standard input beside itself, waits while a file named go is missing
// beside it (at most five seconds), and then ends as its last line says.
struct Opener {
    // Declared first, because the two paths below are built from it.
    testing::TempDirectory dir;
    std::filesystem::path program = dir / "opener";
    std::filesystem::path seen = dir / "seen";

    // The script prints its argument count and arguments before set replaces them with the fields
    // of its stat line. The sixth field is the session, equal to the process's own number when it
    // leads a session. All of it goes to a .part file that is then renamed, so a test that finds
    // the file seen finds it complete. The given last line runs after the wait for go and sets how
    // the process ends.
    explicit Opener(const std::string& end) {
        testing::WriteBytes(program,
                            "#!/bin/sh\n"
                            "{ printf '%s\\n' \"$#\" \"$@\"; read -r stat < /proc/$$/stat; set -- $stat;\n"
                            "  [ \"$6\" = $$ ] && echo own-session; readlink /proc/$$/fd/0; } > '" +
                                seen.string() +
                                ".part'\n"
                                "mv '" +
                                seen.string() + ".part' '" + seen.string() +
                                "'\n"
                                "i=0; while [ ! -e '" +
                                (dir / "go").string() + "' ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\n" +
                                end + "\n");
        // The script is started by its path, which needs the right to execute.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // Only the file's existence counts. Called before the opener starts, it makes the opener end
    // without waiting.
    void go() { testing::WriteBytes(dir / "go", ""); }
};

// Serves the loop until done() holds, looking again every few milliseconds.
bool RunFor(HeadlessEventLoop& loop, const std::function<bool()>& done) {
    // Longer than the five seconds after which the opener stops waiting by itself.
    const auto deadline = HeadlessEventLoop::Clock::now() + std::chrono::seconds(10);
    while (!done() && HeadlessEventLoop::Clock::now() < deadline) {
        loop.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more, so that a condition met in the last round still counts after the deadline.
    return done();
}

struct OpenerEnd {
    const char* name;
    std::string end;  // the opener's last line
    bool told;
    friend void PrintTo(const OpenerEnd& e, std::ostream* os) { *os << e.name; }
};

class OpenerEnds : public ::testing::TestWithParam<OpenerEnd> {};

// The address goes to the opener as its one argument, and nothing waits
// for the opener; when it fails, one box names the address.
TEST_P(OpenerEnds, AFailureIsToldInOneBoxNamingTheAddress) {
    Opener opener(GetParam().end);
    HeadlessEventLoop loop;
    testing::RecordingDialogs dialogs;
    DesktopShell shell(loop, dialogs, opener.program.string());
    // The blank, the semicolon and $HOME would split or change the address if a command shell read
    // it. The record below shows one argument, with the blank as %20 and $HOME left as it is.
    shell.Open("http://www.example.nl/mijn pagina;echo $HOME");
    ASSERT_TRUE(RunFor(loop, [&] { return std::filesystem::exists(opener.seen); }));
    // Line by line: the number of arguments, the URL, the mark of a session of its own, and the
    // standard input.
    EXPECT_EQ(testing::FileBytes(opener.seen),
              "1\nhttp://www.example.nl/mijn%20pagina;echo%20$HOME\nown-session\n/dev/null\n");
    // The opener is still waiting for go, so Open() has returned before the process ended.
    EXPECT_EQ(shell.running(), 1u);  // running on, not waited for
    EXPECT_TRUE(dialogs.shown.empty());

    opener.go();
    ASSERT_TRUE(RunFor(loop, [&] { return shell.running() == 0; }));
    // The end of the process can be noticed before its box is shown. One more round brings out a
    // waiting box, so that finding none means something.
    loop.pump();
    if (!GetParam().told) {
        EXPECT_TRUE(dialogs.shown.empty());
        return;
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The box shows the address as it was given, not the encoded form that went to the opener.
    EXPECT_EQ(dialogs.shown[0].prompt,
              "Het adres http://www.example.nl/mijn pagina;echo $HOME kan niet worden geopend.");
    EXPECT_EQ(dialogs.shown[0].buttons, Buttons::OK);
    EXPECT_EQ(dialogs.shown[0].title, "");
}

// Any end but exit status 0 is told; the killed opener has no exit status at all and counts as a
// failure too.
INSTANTIATE_TEST_SUITE_P(Ends, OpenerEnds,
                         ::testing::Values(OpenerEnd{"Opened", "exit 0", false},
                                           // xdg-open's own: no method available for opening it.
                                           OpenerEnd{"NothingToOpenItWith", "exit 3", true},
                                           // The program it chose failed, or needed a terminal.
                                           OpenerEnd{"TheProgramFailed", "exit 4", true},
                                           OpenerEnd{"Killed", "kill -KILL $$", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopShell, AnOpenerThatCannotBeStartedIsTold) {
    const testing::TempDirectory dir;
    HeadlessEventLoop loop;
    testing::RecordingDialogs dialogs;
    DesktopShell shell(loop, dialogs, (dir / "no-such-opener").string());
    shell.Open("Mailto:pa3xyz@example.nl");
    // With no process to follow, the box itself is what to wait for.
    ASSERT_TRUE(RunFor(loop, [&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(dialogs.shown.at(0).prompt, "Het adres Mailto:pa3xyz@example.nl kan niet worden geopend.");
}

// An address that may not be opened reaches no opener, and is told as well.
TEST(DesktopShell, AnAddressThatMayNotBeOpenedIsToldAndNotHandedOn) {
    // This opener would succeed, so the box can only come from the refusal.
    Opener opener("exit 0");
    HeadlessEventLoop loop;
    testing::RecordingDialogs dialogs;
    DesktopShell shell(loop, dialogs, opener.program.string());
    shell.Open("http://evil.example@127.0.0.1:631/admin");
    // The refusal is told within Open() itself: the loop has not been served yet.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].prompt, "Het adres http://evil.example@127.0.0.1:631/admin kan niet worden geopend.");
    EXPECT_EQ(shell.running(), 0u);
    EXPECT_FALSE(std::filesystem::exists(opener.seen));
}

TEST(DesktopTextEditor, HandsOnTheFileAndNamesItsPathWhenItCannotBeOpened) {
    Opener opener("exit 3");
    HeadlessEventLoop loop;
    testing::RecordingDialogs dialogs;
    DesktopTextEditor editor(loop, dialogs, opener.program.string());
    // Neither the directory nor the file is made; the opener only writes down what it is handed.
    // The blank shows that the opener gets an encoded file URL, while the box names the plain
    // path.
    const std::filesystem::path file = opener.dir / "mijn map" / "return.txt";
    editor.open(file);
    ASSERT_TRUE(RunFor(loop, [&] { return std::filesystem::exists(opener.seen); }));
    EXPECT_EQ(testing::FileBytes(opener.seen),
              "1\nfile://" + (opener.dir / "mijn%20map" / "return.txt").string() + "\nown-session\n/dev/null\n");
    opener.go();
    ASSERT_TRUE(RunFor(loop, [&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(dialogs.shown[0].prompt,
              "Het bestand " + file.string() + " kan niet worden geopend.\r\nOpen het met een teksteditor.");
    EXPECT_EQ(dialogs.shown[0].title, "");
}

// The box waits until a fetch is over: it is never shown inside one.
TEST(DesktopShell, AFailureIsNotToldInsideAFetch) {
    Opener opener("exit 3");
    // Nothing holds this opener back, so it fails while the loop below acts as if a fetch were
    // going on.
    opener.go();
    HeadlessEventLoop loop;
    testing::RecordingDialogs dialogs;
    DesktopShell shell(loop, dialogs, opener.program.string());
    shell.Open("http://www.example.nl");
    const auto deadline = HeadlessEventLoop::Clock::now() + std::chrono::seconds(10);
    while (shell.running() > 0 && HeadlessEventLoop::Clock::now() < deadline) {
        // Only the fetch's side of the loop is served here, never pump(). That is enough for the
        // shell to notice the end of the process, but the box has to stay away until the pump()
        // after it.
        loop.whileFetching();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(shell.running(), 0u);
    EXPECT_TRUE(dialogs.shown.empty());
    loop.pump();
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

}  // namespace
}  // namespace korvex
