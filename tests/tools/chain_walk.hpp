// Walks the lookup chain for one call sign against a running simulator, as
// the program walks it, with the literal cuts of page_cuts.hpp, and returns
// what the window shows at the end. Along the way it checks that every
// marker a record page relies on is really there, so that no value comes
// from the fall-back position of an absent marker by accident.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <set>
#include <string>

#include "tests/support/verbatim_request.hpp"
#include "tests/tools/page_cuts.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator::testing {

struct WalkResult {
    CallSignInfo window;  // callSign and description stay empty
    bool cycle = false;   // a call sign came back; the walk stopped there
};

class ChainWalk {
public:
    explicit ChainWalk(int port) : port_(port), client_("127.0.0.1", port) {
        client_.set_connection_timeout(2, 0);
        client_.set_read_timeout(5, 0);
    }

    // Repeats search for as long as callbookAndPhone hands back another call sign. If
    // six-character signs X and Y name each other, X and Y are each searched once, and the third
    // insert, X again, fails and sets cycle.
    WalkResult run(const std::string& typed) {
        result_ = WalkResult{};
        result_.window.lblVoortgang = "";
        std::set<std::string> searched;
        std::string next = typed;
        while (true) {
            if (!searched.insert(next).second) {
                result_.cycle = true;
                return result_;
            }
            const std::string restart = search(next);
            if (result_.cycle || restart.empty()) return result_;
            next = restart;
        }
    }

private:
    std::string get(const std::string& target) {
        const auto res = korvex::testing::VerbatimRequest(port_, "GET", target);
        EXPECT_TRUE(res) << target;
        return res ? res->body : std::string();
    }

    // One search from its start; returns the call sign of a "newcall="
    // restart, or "".
    std::string search(const std::string& callSign) {
        CallSignInfo& w = result_.window;
        huidigeRoepnaam_ = callSign;
        w.txtZoekRoepnaam = "";
        w.lblRoepnaam2 = huidigeRoepnaam_;  // emptying the box copies the call sign
        std::set<std::string> changed{huidigeRoepnaam_};
        while (true) {
            const Step step = registryAndDatabase();
            if (step == Step::End) {
                w.lblVoortgang = "Zoeken gereed";
                return "";
            }
            if (step == Step::Callbook) break;
            if (!changed.insert(huidigeRoepnaam_).second) {  // Step::Changed
                result_.cycle = true;
                return "";
            }
        }
        return callbookAndPhone();
    }

    // End finishes the search without the callbook, Changed asks for the same two lookups again
    // with the new sign in huidige_, and Callbook moves on to the last stage.
    enum class Step { End, Changed, Callbook };

    Step registryAndDatabase() {
        CallSignInfo& w = result_.window;
        const std::string registry =
            get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=" + PercentEncode(huidigeRoepnaam_));
        if (registry.empty() || *Find(registry, "Object not found!") != 0) {
            w.Frame1 = "Fout in verbinding";
        } else if (*Find(registry, "niet") != 0) {
            w.Frame1 = "Roepnaam komt niet voor bij EZ/AT.";
            return Step::End;
        } else {
            for (const char* marker : {"Vergunning", "Datum verlening", "Datum einde"}) {
                EXPECT_NE(*Find(registry, marker), 0) << marker << " in the registry page of " << huidigeRoepnaam_;
            }
            w.lblRoepnaam2 = huidigeRoepnaam_;
            Assign(w.lblMachtiging2, Mid(registry, Plus(Find(registry, "Vergunning"), 119), 1L));
            if (w.lblMachtiging2 == "d") w.lblMachtiging2 = "";
            Assign(w.lblBeginMachtiging2, Mid(registry, Plus(Find(registry, "Datum verlening"), 115), 8L));
            if (Left(w.lblBeginMachtiging2, 5) == "</td>") w.lblBeginMachtiging2 = "";
            const std::string einde = Mid(registry, Plus(Find(registry, "Datum einde"), 111), 8L).value();
            w.lblEindeMachtiging2 = !einde.empty() && std::isdigit(static_cast<unsigned char>(einde[0])) ? einde : "";
        }

        const std::string searchTerm = huidigeRoepnaam_;
        const std::string page =
            get("/cgi-bin//fse/free-search.cgi?template=free-search-detail.html&dbname=hamdb.txt"
                "&action=searchdbdisplay&wordmatch-keywords=yes&keywords=" +
                PercentEncode(searchTerm));
        const Pos entryAt = Find(page, searchTerm);
        if (*entryAt != 0) {
            Pos from = entryAt;
            for (const char* label : {"Naam:", "e-mail:", "website:", "packet radio:", "opmerkingen:"}) {
                from = Find(from, page, label);
                EXPECT_NE(from.value_or(0), 0) << label << " in the database page of " << searchTerm;
            }
        }
        std::string opmerkingen;
        Pos end = entryAt;
        const auto value = [&](const char* label, long distance, std::string& field, Cut (*treat)(const Cut&)) {
            const Pos begin = Plus(Find(end, page, label), distance);
            end = Find(begin, page, "</font>");
            Assign(field, treat(Mid(page, begin, Minus(end, begin))));
        };
        value("Naam:", 53, w.lblVoornaam2, WithoutHyphens);
        value("e-mail:", 55, w.lblEmail2, AsAddress);
        value("website:", 56, w.lblHomepage2, AsAddress);
        value("packet radio:", 61, w.lblAX252, WithoutHyphens);
        value("opmerkingen:", 60, opmerkingen, WithoutHyphens);
        EXPECT_NE(Left(w.lblVoornaam2, 11), "<style type");

        if (Left(opmerkingen, 18) == "call gewijzigd in ") {
            huidigeRoepnaam_ = Mid(opmerkingen, 19L, 6L).value();
            return Step::Changed;
        }
        std::string upper = opmerkingen;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "SILENT KEY") {
            w.lblNaam2 = "Zoekactie verder gestaakt, betreft Silent Key";
            w.lblAdres2 = "Als deze gegevens niet juist zijn,";
            w.lblWoonplaats2 = "neem dan kontakt op met KADOLT";
            return Step::End;
        }
        if (w.lblEmail2.empty()) {
            const std::string alias = get("/cgi-bin/testalias?callsign=" + PercentEncode(huidigeRoepnaam_));
            std::string address;
            if (*Find(alias, "Sorry, no.") == 0) {
                const Pos begin = Find(alias, huidigeRoepnaam_);
                const Pos stop = Find(begin, alias, "\">");
                if (const Cut cut = Mid(alias, begin, Minus(stop, begin))) {
                    for (const char c : *cut) address += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
            }
            w.lblEmail2 = address;
        }
        if (w.lblVoornaam2.empty() && w.lblEmail2.empty() && w.lblHomepage2.empty()) {
            w.Frame2 = "Geen gegevens gevonden";
        }
        return Step::Callbook;
    }

    std::string callbookAndPhone() {
        CallSignInfo& w = result_.window;
        auto res = client_.Post("/cgi-bin/clbk.cgi", "call=" + PercentEncode(huidigeRoepnaam_),
                                "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        const std::string page = DecodeReferences(res ? res->body : std::string());
        const Pos callSignAt = Find(page, "Call sign");
        if (*callSignAt != 0) {
            for (const char* label : {"Name", "Address", "City", "Country", "QSL-region", "Validation"}) {
                EXPECT_NE(*Find(page, label), 0) << label << " in the callbook page of " << huidigeRoepnaam_;
            }
        }

        const Pos nameBegin = Plus(Find(callSignAt, page, "Name"), 13);
        Pos nameEnd = Find(nameBegin, page, "\t");
        if (nameEnd.value_or(0) == 0) nameEnd = Find(nameBegin, page, "Address");
        Assign(w.lblNaam2, WithoutHyphens(Mid(page, nameBegin, Plus(Minus(nameEnd, nameBegin), -1))));
        if (w.lblNaam2.empty()) w.Frame3 = "Geen vermelding gevonden";

        const auto between = [&](const char* label, const char* next) -> Cut {
            const Pos begin = Plus(Find(page, label), 13);
            return Mid(page, begin, Plus(Minus(Find(begin, page, next), begin), -1));
        };
        Assign(w.lblAdres2, WithoutHyphens(between("Address", "City")));
        if (Left(w.lblAdres2, 8) == "newcall=") {
            const std::string newCallSign = Mid(w.lblAdres2, 9L, 6L).value();
            // Every field and caption is cleared (the phone colour stays),
            // the search ends, and filling the box copies the call sign
            // searched into the licence panel.
            const bool red = w.lblTelefoon2Red;
            w = CallSignInfo{};
            w.lblTelefoon2Red = red;
            w.lblRoepnaam2 = huidigeRoepnaam_;
            w.lblVoortgang = "Zoeken gereed";
            w.txtZoekRoepnaam = Left(newCallSign + " ", 6);
            return w.txtZoekRoepnaam.size() > 5 ? w.txtZoekRoepnaam : "";
        }
        const Cut city = between("City", "Country");
        Assign(w.lblWoonplaats2, city);
        const std::string placeStart = Mid(w.lblWoonplaats2, 8L, 3L).value();
        if (placeStart == "S-G") {
            if (city) w.lblWoonplaats2 = ReplaceAll(*city, "S-G", "'S-G");
        } else if (placeStart == "S-H") {
            if (city) w.lblWoonplaats2 = ReplaceAll(*city, "S-H", "'S-H");
        } else {
            Assign(w.lblWoonplaats2, WithoutHyphens(city));
        }
        Assign(w.lblLand2, WithoutHyphens(between("Country", "QSL-region")));
        {
            const Pos begin = Plus(Find(page, "QSL-region"), 13);
            const Pos end = Plus(Find(begin, page, "Validation"), -1);
            if (const Cut region = WithoutHyphens(Mid(page, begin, Minus(end, begin)))) {
                w.lblRegio2 = Left(*region, 2);
            }
        }

        if (!w.lblNaam2.empty()) {
            if (Right(w.lblRegio2, 2) == "00") {
                w.lblTelefoon2 = "Niet opgezocht";
                w.lblTelefoon2Red = true;
            } else {
                phone();
            }
        }
        w.lblVoortgang = "Zoeken gereed";
        return "";
    }

    void phone() {
        CallSignInfo& w = result_.window;
        const std::string place = w.lblWoonplaats2.size() >= 8 ? w.lblWoonplaats2.substr(7) : "";
        const std::string street = Left(w.lblAdres2, 1);
        std::string page = get("/wit/scripts/dtgi.dll/white?iname=" + PercentEncode(w.lblNaam2) + "&initials=&city=" +
                               PercentEncode(place) + "&street=" + PercentEncode(street) + "&region=0");
        const Pos begin = Find(page, "<!-- BLOK UITGELEZEN WAARDEN  -->");
        const Pos end = Find(begin, page, "<!-- EINDE BLOK UITGELEZEN WAARDEN -->");
        EXPECT_NE(begin.value_or(0), 0) << "start of the read-out block";
        EXPECT_NE(end.value_or(0), 0) << "end of the read-out block";
        if (const Cut block = Mid(page, begin, Minus(end, begin))) page = *block;
        const Pos addressAt = Find(page, w.lblAdres2);
        Assign(w.lblTelefoon2, Mid(page, Plus(Find(Plus(addressAt, -600), page, "number>"), 7), 11L));
        w.lblTelefoon2Red = false;
        if (w.lblTelefoon2.empty()) {
            w.lblTelefoon2 = "Niets gevonden";
            w.lblTelefoon2Red = true;
        }
    }

    int port_;
    httplib::Client client_;
    std::string huidigeRoepnaam_;
    WalkResult result_;
};

}  // namespace korvex::simulator::testing
