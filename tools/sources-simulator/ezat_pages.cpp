// The licence registry's callbook script. A licence record is a table of
// label and value cells; each value stands at a fixed distance behind the
// first character of its label: the class 119 characters behind
// "Vergunning", the date of issue 115 behind "Datum verlening", the end date
// 111 behind "Datum einde" (each label's own text plus the same 100
// characters of markup). The not-registered page says "niet"; no other page
// of the registry holds those four letters.
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/records.hpp"

namespace korvex::simulator::pages {

namespace {

constexpr const char* kLabelOpen = "       <td width=\"280\" bgcolor=\"#EEEEEE\"><font face=\"Arial\" size=\"2\"><b>";
constexpr const char* kLabelClose = "</b></font></td>";
constexpr const char* kValueOpen =
    "<td width=\"320\" bgcolor=\"#FFFFFF\" valign=\"top\"><font face=\"Arial\" size=\"2\">";
constexpr const char* kValueClose = "</font></td>\r\n";

std::string Row(std::string_view label, std::size_t distance, const std::string& value) {
    return std::string("  <tr>\r\n") + kLabelOpen + LabelToValue(label, kLabelClose, kValueOpen, distance) + value +
           kValueClose + "  </tr>\r\n";
}

std::string Head() {
    return "<html>\r\n<head>\r\n"
           "<title>EZ/AT - Callbook amateurzendvergunningen</title>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
           "</head>\r\n"
           "<body bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#003399\">\r\n"
           "<table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\">\r\n"
           "  <tr>\r\n"
           "    <td bgcolor=\"#003399\"><font face=\"Arial\" size=\"3\" color=\"#FFFFFF\"><b>Callbook "
           "amateurzendvergunningen</b></font></td>\r\n"
           "  </tr>\r\n"
           "</table>\r\n<br>\r\n";
}

std::string Foot() {
    return "<p><font face=\"Arial\" size=\"2\"><a href=\"/callbook/\">Nieuwe zoekopdracht</a></font></p>\r\n"
           "</body>\r\n</html>\r\n";
}

}  // namespace

Page Registry(const std::string& callSign) {
    Page page;
    if (records::RegistryFails(callSign)) {
        page.status = 404;
        page.body =
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n"
            "  \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n"
            "<head>\n<title>Object not found!</title>\n</head>\n\n<body>\n"
            "<h1>Object not found!</h1>\n"
            "<p>\n\n\n    The requested URL was not found on this server.\n\n  \n\n"
            "    If you entered the URL manually please check your\n"
            "    spelling and try again.\n\n  \n\n</p>\n"
            "<h2>Error 404</h2>\n"
            "<address>\n  <a href=\"/\">callbook</a><br />\n  \n  <span>Apache/2.0.54 (Win32)</span>\n"
            "</address>\n</body>\n</html>\n\n";
        return page;
    }
    const records::Licence* licence = records::FindLicence(callSign);
    if (licence == nullptr) {
        page.body = Head() + "<p><font face=\"Arial\" size=\"2\">De roepnaam <b>" + HtmlEscape(callSign) +
                    "</b> komt niet voor in het callbook.</font></p>\r\n" + Foot();
        return page;
    }
    page.body = Head() +
                "<table width=\"600\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                "bordercolor=\"#CCCCCC\">\r\n" +
                Row("Roepnaam", 100 + 8, HtmlEscape(licence->callSign)) +
                Row("Vergunning (klasse)", 119, licence->klasse) + Row("Datum verlening", 115, licence->verlening) +
                Row("Datum einde", 111, licence->einde) +
                "</table>\r\n"
                "<p><font face=\"Arial\" size=\"1\">Bron: register van EZ/AT. "
                "Gegevens onder voorbehoud.</font></p>\r\n" +
                Foot();
    return page;
}

}  // namespace korvex::simulator::pages
