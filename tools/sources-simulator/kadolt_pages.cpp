// The amateur database's search script and the satellite-amateur alias
// directory.
//
// A database record begins with the call sign and lists five values, each in
// a font cell behind its label: the value begins 53 characters behind the
// first character of "Naam:", 55 behind "e-mail:", 56 behind "website:", 61
// behind "packet radio:" and 60 behind "opmerkingen:" (each label's own text
// plus the same 48 characters of markup), and ends at the next "</font>".
// A page that finds nothing does not hold the call sign.
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/records.hpp"

namespace korvex::simulator::pages {

namespace {

constexpr const char* kLabelOpen = "  <td width=\"140\" valign=\"top\"><font face=\"Arial\" size=\"2\">";
constexpr const char* kLabelClose = "</font></td>";
constexpr const char* kValueOpen = "<td><font face=\"Arial\" size=\"2\">";

std::string Row(std::string_view label, std::size_t distance, const std::string& value) {
    return std::string("<tr>\r\n") + kLabelOpen + LabelToValue(label, kLabelClose, kValueOpen, distance) + value +
           "</font></td>\r\n</tr>\r\n";
}

std::string Head() {
    return "<html>\r\n<head>\r\n"
           "<title>KADOLT - database van Nederlandse zendamateurs</title>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
           "</head>\r\n"
           "<body bgcolor=\"#FFFFF0\">\r\n"
           "<font face=\"Arial\" size=\"3\"><b>Zoekresultaat</b></font><br>\r\n";
}

std::string Foot() {
    return "<p><font face=\"Arial\" size=\"1\"><a href=\"/\">Terug naar de zoekpagina</a> | "
           "Correcties graag naar de beheerder.</font></p>\r\n"
           "</body>\r\n</html>\r\n";
}

}  // namespace

Page Database(const std::string& callSign) {
    Page page;
    const records::Amateur* amateur = records::FindAmateur(callSign);
    if (amateur == nullptr) {
        page.body = Head() +
                    "<font face=\"Arial\" size=\"2\">Er zijn geen records gevonden die aan de "
                    "zoekopdracht voldoen.</font>\r\n" +
                    Foot();
        return page;
    }
    page.body = Head() +
                "<font face=\"Arial\" size=\"2\">1 record gevonden.</font>\r\n"
                "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"560\">\r\n"
                "<tr>\r\n"
                "  <td colspan=\"2\" bgcolor=\"#336699\"><font face=\"Arial\" size=\"2\" "
                "color=\"#FFFFFF\"><b>" +
                HtmlEscape(amateur->callSign) + "</b></font></td>\r\n</tr>\r\n" + Row("Naam:", 53, amateur->voornaam) +
                Row("e-mail:", 55, amateur->email) + Row("website:", 56, amateur->website) +
                Row("packet radio:", 61, amateur->packetRadio) + Row("opmerkingen:", 60, amateur->opmerkingen) +
                "</table>\r\n" + Foot();
    return page;
}

Page Alias(const std::string& callSign) {
    Page page;
    const records::Alias* alias = records::FindAlias(callSign);
    const std::string head =
        "<html>\n<head>\n<title>Satellite alias directory</title>\n</head>\n"
        "<body bgcolor=\"#FFFFFF\">\n<h3>Satellite alias directory</h3>\n";
    if (alias == nullptr) {
        page.body = head + "<p>Sorry, no. There is no alias for that call.</p>\n</body>\n</html>\n";
        return page;
    }
    page.body = head + "<p>Alias found: <a href=\"mailto:" + alias->address + "\">" + alias->address +
                "</a></p>\n</body>\n</html>\n";
    return page;
}

}  // namespace korvex::simulator::pages
