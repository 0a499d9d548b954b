// The association's callbook script. An entry is a preformatted block of
// lines ended by a line feed, each a label padded with blanks to 13
// characters and its value: every value begins 13 characters behind the
// first character of its label and ends one character (the line feed)
// before the next line's label. The name line of some entries ends in a
// blank and a TAB. A page without an entry holds none of the labels. Every
// character reference in the records is sent as it stands.
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/records.hpp"

namespace korvex::simulator::pages {

namespace {

std::string Line(std::string_view label, const std::string& value, std::string_view end = "\n") {
    std::string text(label);
    text.resize(13, ' ');
    return text + value + std::string(end);
}

std::string Head() {
    return "<html>\n<head>\n<title>VERON callbook</title>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
           "</head>\n<body bgcolor=\"#FFFFFF\" text=\"#000000\">\n"
           "<font face=\"Arial\" size=\"4\"><b>VERON callbook</b></font>\n<hr>\n";
}

std::string Foot() {
    return "<hr>\n<font face=\"Arial\" size=\"2\"><a href=\"/\">New search</a></font>\n"
           "</body>\n</html>\n";
}

}  // namespace

Page Callbook(const std::string& callSign) {
    Page page;
    const records::Member* member = records::FindMember(callSign);
    if (member == nullptr) {
        page.body = Head() + "<pre>\nNo entry in the callbook for this call.\n</pre>\n" + Foot();
        return page;
    }
    page.body = Head() + "<pre>\n" + Line("Call sign:", HtmlEscape(member->callSign)) +
                Line("Name:", member->name, member->tabAfterName ? " \t\n" : "\n") + Line("Address:", member->address) +
                Line("City:", member->city) + Line("Country:", member->country) + Line("QSL-region:", member->region) +
                Line("Validation:", member->validation) + "</pre>\n" + Foot();
    return page;
}

}  // namespace korvex::simulator::pages
