// Pages shared by every site: the home page and the HTTP status pages.
#include <stdexcept>

#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator::pages {

// Each character is looked at once and its replacement goes straight into the result, so the & of
// an inserted entity is not escaped again: a<b becomes a&lt;b. The four replaced characters cover
// element text and attributes in double quotes. Every other byte passes through unchanged,
// windows-1252 letters included.
std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The distance runs from the first character of the label to the first character of the value that
// the caller appends. Spaces between the line end and the opening markup make up whatever the
// fixed parts leave over. For "Naam:" in kadolt_pages.cpp the parts are 5 + 12 + 2 + 32 = 51, so a
// distance of 53 takes two spaces.
std::string LabelToValue(std::string_view label, std::string_view closing, std::string_view opening,
                         std::size_t distance) {
    // The 2 counts the CR LF written between the closing and the opening markup.
    const std::size_t fixed = label.size() + closing.size() + 2 + opening.size();
    // Both sizes are unsigned: without this test a negative remainder would wrap round to an
    // enormous number of spaces. Equal sizes are fine and give no padding.
    if (fixed > distance) throw std::logic_error("markup too long for the distance behind " + std::string(label));
    std::string text;
    text += label;
    text += closing;
    text += "\r\n";
    text.append(distance - fixed, ' ');
    text += opening;
    return text;
}

Page Home(const std::string& host) {
    std::string rows;
    // The rows follow the order of CallSigns(), and an empty list leaves a table with only its
    // heading.
    for (const auto& info : CallSigns()) {
        rows += "<tr><td><tt>" + HtmlEscape(info.callSign) + "</tt></td><td>" + HtmlEscape(info.description) +
                "</td></tr>\r\n";
    }
    Page page;
    page.body =
        "<html>\r\n<head>\r\n<title>Bronnensimulator voor Korvex</title>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
        "</head>\r\n<body bgcolor=\"#FFFFFF\">\r\n"
        "<h2><font face=\"Arial\">Bronnensimulator voor Korvex</font></h2>\r\n"
        "<p><font face=\"Arial\" size=\"2\">Deze server op " +
        HtmlEscape(host) +
        " speelt de websites van EZ/AT, KADOLT, SATALIAS, VERON, de Telefoongids, VRZA en "
        "MERVIK na, met verzonnen gegevens voor de roepnamen hieronder.</font></p>\r\n"
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\r\n"
        "<tr><th>Roepnaam</th><th>Wat er gebeurt</th></tr>\r\n" +
        rows +
        "</table>\r\n"
        "<p><font face=\"Arial\" size=\"2\">MERVIK: <a href=\"/software/korvex/news.txt\">nieuws</a>, "
        "<a href=\"/software/korvex/korvexupd.txt\">update-informatie</a>.</font></p>\r\n"
        "</body>\r\n</html>\r\n";
    return page;
}

Page NotFound() {
    Page page;
    page.status = 404;
    page.body =
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n"
        "<HTML><HEAD>\n<TITLE>404 Not Found</TITLE>\n</HEAD><BODY>\n"
        "<H1>Not Found</H1>\n"
        "The requested URL was not found on this server.<P>\n"
        "</BODY></HTML>\n";
    return page;
}

Page ServerError() {
    Page page;
    page.status = 500;
    page.body =
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n"
        "<HTML><HEAD>\n<TITLE>500 Internal Server Error</TITLE>\n</HEAD><BODY>\n"
        "<H1>Internal Server Error</H1>\n"
        "The server encountered an internal error or misconfiguration and was unable to "
        "complete your request.<P>\n"
        "</BODY></HTML>\n";
    return page;
}

}  // namespace korvex::simulator::pages
