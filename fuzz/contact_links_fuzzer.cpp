// The contact links' decisions: the tool tip a hover gives, the address a
// click hands on, and what the desktop is then asked to open, for a call
// sign, an e-mail address and a homepage cut at NUL bytes. A link opens
// nothing but an http page on the host it shows, or a mail to exactly the
// address shown.
#include <QUrl>

#include "codec/windows1252.hpp"
#include "desktop/modFunctions.hpp"
#include "engine/contact_links.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using korvex::Text;
using korvex::fuzz::Require;

void RequireOpensOnlyWhatItShows(const korvex::Form& form, korvex::ContactLink link) {
    using namespace korvex;
    const Text& caption = LinkCaption(form, link);
    const auto address = LinkAddress(form, link);
    const auto toolTip = LinkHover(form, link);
    Require(address.has_value() == (caption != "") && toolTip.has_value() == (caption != ""),
            "only a label that shows something is a link");
    if (!address) return;
    const bool email = link == ContactLink::Email;
    Require(*address == (email ? "Mailto:" : "http://") + caption, "the address is the caption behind its prefix");
    Require(*toolTip == (email ? "Stuur " + form.HuidigeRoepnaam + " een E-mail."
                               : "Ga naar de homepage van " + form.HuidigeRoepnaam + "."),
            "the tool tip names the call sign as it is");

    const std::optional<QUrl> url = DesktopUrl(*address);
    if (!url) return;
    Require(url->isValid(), "only a valid URL is opened");
    if (email) {
        Require(url->scheme() == "mailto", "an e-mail link opens a mail", *address);
        Require(!url->hasQuery() && !url->hasFragment(), "a mail gets no headers or parameters", *address);
        Require(url->path(QUrl::FullyDecoded) == QString::fromStdString(Windows1252ToUtf8(caption)),
                "a mail goes to exactly the address shown", *address);
        return;
    }
    Require(url->scheme() == "http", "a homepage opens an http page", *address);
    Require(!url->host().isEmpty() && url->userInfo().isEmpty(), "a page has a host and no user information", *address);
    const Text authority = caption.substr(0, caption.find_first_of("/?#"));
    Require(authority.find_first_of("@%") == Text::npos, "the host part shown holds no '@' or '%'", *address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const auto records = Records(data, size, 3);
    Window window;
    window.form.HuidigeRoepnaam = RecordAt(records, 0);
    window.w().lblEmail2 = RecordAt(records, 1);
    window.w().lblHomepage2 = RecordAt(records, 2);
    for (const ContactLink link : {ContactLink::Email, ContactLink::Homepage}) {
        RequireOpensOnlyWhatItShows(window.form, link);
    }
    return 0;
}
