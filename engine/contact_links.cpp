/*
 * Derives the tool tip, address and click action of both links from the label's caption.
 * LinkAddress gives nothing for an empty caption, and LinkClick relies on that to leave the shell
 * uncalled.
 */
#include "engine/contact_links.hpp"

namespace korvex {

const Text& LinkCaption(const Form& f, ContactLink link) {
    return link == ContactLink::Email ? f.weergave.lblEmail2.get() : f.weergave.lblHomepage2.get();
}

std::optional<Text> LinkHover(const Form& f, ContactLink link) {
    if (LinkCaption(f, link) == "") return std::nullopt;
    // The call sign is read at each call, so the tip names the one current at that moment.
    if (link == ContactLink::Email) return "Stuur " + f.HuidigeRoepnaam + " een E-mail.";
    return "Ga naar de homepage van " + f.HuidigeRoepnaam + ".";
}

std::optional<Text> LinkAddress(const Form& f, ContactLink link) {
    const Text& caption = LinkCaption(f, link);
    if (caption == "") return std::nullopt;
    return (link == ContactLink::Email ? "Mailto:" : "http://") + caption;
}

void LinkClick(Form& f, ContactLink link) {
    if (const auto address = LinkAddress(f, link)) f.shell.Open(*address);
}

}  // namespace korvex
