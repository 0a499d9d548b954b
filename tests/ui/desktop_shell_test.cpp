// Opening addresses through the desktop: which URL is handed on, and that
// scraped text cannot change what it opens.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "desktop/modFunctions.hpp"

namespace korvex {
namespace {

// Checks address opening in two stages: a table of cases runs through DesktopUrl and compares
// encoded results, then one test sends addresses through DesktopShell::Open and records what
// reaches Qt's desktop services. Each table row pairs an input with its exact encoded URL, or with
// nullopt when DesktopUrl must return nothing. The second stage swaps in its own URL handlers, so
// the outcome is observed inside the process without launching a mail program or browser.
struct UrlCase {
    const char* name;
    Text address;
    std::optional<QByteArray> url;  // as handed on, fully encoded; nothing when refused
    // GoogleTest finds this friend by argument-dependent lookup, so a failing case is reported by
    // its name instead of a dump of the struct's bytes.
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class DesktopUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(DesktopUrls, AreExactlyTheAddressOrNothing) {
    const std::optional<QUrl> url = DesktopUrl(GetParam().address);
    // Must be fatal: past this point both optionals agree, so the dereferences below cannot hit an
    // empty one.
    ASSERT_EQ(url.has_value(), GetParam().url.has_value());
    if (!url) return;
    // Compares the encoded bytes, because an escaped %3F and a bare ? mean different things in a
    // URL and a decoded form could hide that.
    EXPECT_EQ(url->toEncoded(), *GetParam().url);
    if (url->scheme() == "mailto") {
        EXPECT_FALSE(url->hasQuery());
        EXPECT_FALSE(url->hasFragment());
    }
}

// Mail rows expect reserved characters to be escaped, even an existing percent sign: a%3Fcc=x
// becomes a%253Fcc%3Dx. Homepage rows keep their query and existing escapes. In the doubled
// prefix, the second "http" parses as the host with an empty port, so its colon disappears;
// "javascript:alert(1)" has a port that is not a number and yields nothing. The lambda turns each
// name into a test name suffix, so names must be unique and contain no blanks or punctuation.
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

// Stands in for the desktop's programs. Qt calls the slot by its name through the meta-object,
// which is why the class needs Q_OBJECT and the moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in call order, which the test relies on when it checks by index.
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(DesktopShell, OpensThroughTheDesktopServices) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    // Registered although no file URL should arrive: if one did, it would be counted here instead
    // of being opened on the machine running the test.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    DesktopShell shell;
    shell.Open("Mailto:a@b.nl?body=x");
    shell.Open("http://www.example.nl");
    shell.Open("file:///etc/passwd");
    // The handlers are process-wide and point at the local catcher, so they are removed before the
    // fatal assertion below can leave the test early.
    QDesktopServices::unsetUrlHandler("mailto");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("file");
    // Three addresses went in and two came out, which shows that the file address was dropped.
    ASSERT_EQ(catcher.opened.size(), 2u);
    EXPECT_EQ(catcher.opened[0].toEncoded(), "mailto:a@b.nl%3Fbody%3Dx");
    EXPECT_EQ(catcher.opened[1].toEncoded(), "http://www.example.nl");
}

}  // namespace
}  // namespace korvex

#include "desktop_shell_test.moc"
