// The phone directory's white pages. The answer holds a read-out block
// between "<!-- BLOK UITGELEZEN WAARDEN  -->" and
// "<!-- EINDE BLOK UITGELEZEN WAARDEN -->"; in it a listing gives the number
// in a cell marked "class=number>" a few lines before the street address,
// which stands more than 600 characters into the block (behind the result
// heading and the notes). The street address is written exactly as the
// callbook's address is shown.
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/records.hpp"

namespace korvex::simulator::pages {

namespace {

// The markers are matched as text, so their spacing counts: two blanks before the closing dashes
// here, one in the end marker.
const char* const kBlockStart = "<!-- BLOK UITGELEZEN WAARDEN  -->";
const char* const kBlockEnd = "<!-- EINDE BLOK UITGELEZEN WAARDEN -->";

// Everything up to and including the opened result table; the caller adds rows and Foot closes the
// table. The search words are echoed in the form, escaped so that a quote in a name cannot end the
// value attribute. They stand before the block marker and the text behind it is fixed, so the
// distance from the marker to the first row is the same for every search. The long notes provide
// the 600 characters that must precede the street address; shortening them can move it too close
// to the marker.
std::string Head(const std::string& name, const std::string& place, const std::string& street) {
    return "<html>\r\n<head>\r\n<title>De Telefoongids - Witte gids</title>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
           "</head>\r\n"
           "<body bgcolor=\"#FFFFFF\" topmargin=\"0\" leftmargin=\"0\">\r\n"
           "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\"><tr>"
           "<td bgcolor=\"#FFCC00\"><font face=\"Verdana\" size=\"4\" color=\"#003399\"><b>De "
           "Telefoongids</b></font> <font face=\"Verdana\" size=\"2\">witte gids</font></td></tr></table>\r\n"
           "<form action=\"/wit/scripts/dtgi.dll/white\" method=\"get\">\r\n"
           "<font face=\"Verdana\" size=\"2\">Naam: <input type=\"text\" name=\"iname\" value=\"" +
           HtmlEscape(name) + "\"> Plaats: <input type=\"text\" name=\"city\" value=\"" + HtmlEscape(place) +
           "\"> Straat: <input type=\"text\" name=\"street\" size=\"2\" value=\"" + HtmlEscape(street) +
           "\"> <input type=\"submit\" value=\"Zoek\"></font>\r\n"
           "<input type=\"hidden\" name=\"initials\" value=\"\"><input type=\"hidden\" name=\"region\" "
           "value=\"0\">\r\n"
           "</form>\r\n" +
           kBlockStart +
           "\r\n"
           "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" class=\"resultaten\">\r\n"
           "<tr><td colspan=\"2\" bgcolor=\"#003399\"><font face=\"Verdana\" size=\"2\" "
           "color=\"#FFFFFF\"><b>Resultaten in de witte gids</b></font></td></tr>\r\n"
           "<tr><td colspan=\"2\"><font face=\"Verdana\" size=\"1\">De vermeldingen hieronder komen uit "
           "de telefoongids van uw regio. Staat een aansluiting er niet bij, dan is zij geheim of staat "
           "zij onder een andere naam. Zoekt u een bedrijf, kijk dan in de gouden gids. Een * voor het "
           "nummer betekent dat de abonnee niet gebeld wil worden voor verkoop of "
           "marktonderzoek.</font></td></tr>\r\n"
           "<tr><td colspan=\"2\"><font face=\"Verdana\" size=\"1\">Tip: vindt u niets, zoek dan op een "
           "deel van de naam en laat de voorletters weg. Vul bij straat de eerste letter van de "
           "straatnaam in om het aantal vermeldingen te beperken.</font></td></tr>\r\n"
           "<tr><td colspan=\"2\"><hr size=\"1\" noshade></td></tr>\r\n";
}

// The explicit string is needed: a literal and a char pointer cannot be added to each other.
std::string Foot() {
    return std::string("</table>\r\n") + kBlockEnd +
           "\r\n"
           "<p><font face=\"Verdana\" size=\"1\">&copy; De Telefoongids</font></p>\r\n"
           "</body>\r\n</html>\r\n";
}

}  // namespace

// Looks up one subscriber by the three search words and puts either a single listing or a "nothing
// found" row between the same head and foot. The read-out block is therefore present and closed in
// both cases.
Page PhoneDirectory(const std::string& name, const std::string& place, const std::string& street) {
    Page page;
    const records::Subscriber* s = records::FindSubscriber(name, place, street);
    if (s == nullptr) {
        // A search without a result has no "class=number>" cell at all, which is how a reader of
        // the block can tell it from a listing.
        page.body = Head(name, place, street) +
                    "<tr><td colspan=\"2\"><font face=\"Verdana\" size=\"2\">Er zijn geen vermeldingen "
                    "gevonden die aan uw zoekopdracht voldoen.</font></td></tr>\r\n" +
                    Foot();
        return page;
    }
    // The order of the cells matters: name, number, street address, place. The class attributes
    // are unquoted because "class=number>" must appear literally, directly before the number;
    // quotes or a font tag in between would break the cut. The record's texts are inserted without
    // escaping, unlike the search words, so they must already be fit for HTML.
    page.body = Head(name, place, street) + "<tr><td width=\"40%\" class=naam><font face=\"Verdana\" size=\"2\"><b>" +
                s->listedName +
                "</b></font></td>\r\n"
                "<td class=number>" +
                s->number +
                "</td></tr>\r\n"
                "<tr><td colspan=\"2\" class=adres><font face=\"Verdana\" size=\"2\">" +
                s->address +
                "</font></td></tr>\r\n"
                "<tr><td colspan=\"2\" class=plaats><font face=\"Verdana\" size=\"2\">" +
                s->postcodePlace + "</font></td></tr>\r\n" + Foot();
    return page;
}

}  // namespace korvex::simulator::pages
