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

#include "tests/tools/page_cuts.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator::testing {

struct WalkResult {
    CallSignInfo window;  // callSign and beschrijving stay empty
    bool cycle = false;   // a call sign came back; the walk stopped there
};

class ChainWalk {
public:
    explicit ChainWalk(int port) : client_("127.0.0.1", port) {
        client_.set_connection_timeout(2, 0);
        client_.set_read_timeout(5, 0);
    }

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
        auto res = client_.Get(target.c_str());
        EXPECT_TRUE(res) << target;
        return res ? res->body : std::string();
    }

    // One search from its start; returns the call sign of a "newcall="
    // restart, or "".
    std::string search(const std::string& callSign) {
        CallSignInfo& w = result_.window;
        huidige_ = callSign;
        w.txtZoekRoepnaam = "";
        w.lblRoepnaam2 = huidige_;  // emptying the box copies the call sign
        std::set<std::string> changed{huidige_};
        while (true) {
            const Step step = registryAndDatabase();
            if (step == Step::End) {
                w.lblVoortgang = "Zoeken gereed";
                return "";
            }
            if (step == Step::Callbook) break;
            if (!changed.insert(huidige_).second) {  // Step::Changed
                result_.cycle = true;
                return "";
            }
        }
        return callbookAndPhone();
    }

    enum class Step { End, Changed, Callbook };

    Step registryAndDatabase() {
        CallSignInfo& w = result_.window;
        const std::string registry =
            get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=" + percentEncode(huidige_));
        if (registry.empty() || *find(registry, "Object not found!") != 0) {
            w.Frame1 = "Fout in verbinding";
        } else if (*find(registry, "niet") != 0) {
            w.Frame1 = "Roepnaam komt niet voor bij EZ/AT.";
            return Step::End;
        } else {
            for (const char* marker : {"Vergunning", "Datum verlening", "Datum einde"}) {
                EXPECT_NE(*find(registry, marker), 0) << marker << " in the registry page of " << huidige_;
            }
            w.lblRoepnaam2 = huidige_;
            assign(w.lblMachtiging2, mid(registry, plus(find(registry, "Vergunning"), 119), 1L));
            if (w.lblMachtiging2 == "d") w.lblMachtiging2 = "";
            assign(w.lblBeginMachtiging2, mid(registry, plus(find(registry, "Datum verlening"), 115), 8L));
            if (left(w.lblBeginMachtiging2, 5) == "</td>") w.lblBeginMachtiging2 = "";
            const std::string einde = mid(registry, plus(find(registry, "Datum einde"), 111), 8L).value();
            w.lblEindeMachtiging2 = !einde.empty() && std::isdigit(static_cast<unsigned char>(einde[0])) ? einde : "";
        }

        const std::string zoekterm = huidige_;
        const std::string page =
            get("/cgi-bin//fse/free-search.cgi?template=free-search-detail.html&dbname=hamdb.txt"
                "&action=searchdbdisplay&wordmatch-keywords=yes&keywords=" +
                percentEncode(zoekterm));
        const Pos vermelding = find(page, zoekterm);
        if (*vermelding != 0) {
            Pos from = vermelding;
            for (const char* label : {"Naam:", "e-mail:", "website:", "packet radio:", "opmerkingen:"}) {
                from = find(from, page, label);
                EXPECT_NE(from.value_or(0), 0) << label << " in the database page of " << zoekterm;
            }
        }
        std::string opmerkingen;
        Pos end = vermelding;
        const auto value = [&](const char* label, long distance, std::string& field, Cut (*treat)(const Cut&)) {
            const Pos begin = plus(find(end, page, label), distance);
            end = find(begin, page, "</font>");
            assign(field, treat(mid(page, begin, minus(end, begin))));
        };
        value("Naam:", 53, w.lblVoornaam2, withoutHyphens);
        value("e-mail:", 55, w.lblEmail2, asAddress);
        value("website:", 56, w.lblHomepage2, asAddress);
        value("packet radio:", 61, w.lblAX252, withoutHyphens);
        value("opmerkingen:", 60, opmerkingen, withoutHyphens);
        EXPECT_NE(left(w.lblVoornaam2, 11), "<style type");

        if (left(opmerkingen, 18) == "call gewijzigd in ") {
            huidige_ = mid(opmerkingen, 19L, 6L).value();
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
            const std::string alias = get("/cgi-bin/testalias?callsign=" + percentEncode(huidige_));
            std::string address;
            if (*find(alias, "Sorry, no.") == 0) {
                const Pos begin = find(alias, huidige_);
                const Pos stop = find(begin, alias, "\">");
                if (const Cut cut = mid(alias, begin, minus(stop, begin))) {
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
        auto res =
            client_.Post("/cgi-bin/clbk.cgi", "call=" + percentEncode(huidige_), "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        const std::string page = decodeReferences(res ? res->body : std::string());
        const Pos roepnaam = find(page, "Call sign");
        if (*roepnaam != 0) {
            for (const char* label : {"Name", "Address", "City", "Country", "QSL-region", "Validation"}) {
                EXPECT_NE(*find(page, label), 0) << label << " in the callbook page of " << huidige_;
            }
        }

        const Pos beginNaam = plus(find(roepnaam, page, "Name"), 13);
        Pos eindeNaam = find(beginNaam, page, "\t");
        if (eindeNaam.value_or(0) == 0) eindeNaam = find(beginNaam, page, "Address");
        assign(w.lblNaam2, withoutHyphens(mid(page, beginNaam, plus(minus(eindeNaam, beginNaam), -1))));
        if (w.lblNaam2.empty()) w.Frame3 = "Geen vermelding gevonden";

        const auto between = [&](const char* label, const char* next) -> Cut {
            const Pos begin = plus(find(page, label), 13);
            return mid(page, begin, plus(minus(find(begin, page, next), begin), -1));
        };
        assign(w.lblAdres2, withoutHyphens(between("Address", "City")));
        if (left(w.lblAdres2, 8) == "newcall=") {
            const std::string nieuw = mid(w.lblAdres2, 9L, 6L).value();
            // Every field and caption is cleared (the phone colour stays),
            // the search ends, and filling the box copies the call sign
            // searched into the licence panel.
            const bool rood = w.lblTelefoon2Rood;
            w = CallSignInfo{};
            w.lblTelefoon2Rood = rood;
            w.lblRoepnaam2 = huidige_;
            w.lblVoortgang = "Zoeken gereed";
            w.txtZoekRoepnaam = left(nieuw + " ", 6);
            return w.txtZoekRoepnaam.size() > 5 ? w.txtZoekRoepnaam : "";
        }
        const Cut city = between("City", "Country");
        assign(w.lblWoonplaats2, city);
        const std::string kern = mid(w.lblWoonplaats2, 8L, 3L).value();
        if (kern == "S-G") {
            if (city) w.lblWoonplaats2 = replaceAll(*city, "S-G", "'S-G");
        } else if (kern == "S-H") {
            if (city) w.lblWoonplaats2 = replaceAll(*city, "S-H", "'S-H");
        } else {
            assign(w.lblWoonplaats2, withoutHyphens(city));
        }
        assign(w.lblLand2, withoutHyphens(between("Country", "QSL-region")));
        {
            const Pos begin = plus(find(page, "QSL-region"), 13);
            const Pos end = plus(find(begin, page, "Validation"), -1);
            if (const Cut regio = withoutHyphens(mid(page, begin, minus(end, begin)))) {
                w.lblRegio2 = left(*regio, 2);
            }
        }

        if (!w.lblNaam2.empty()) {
            if (right(w.lblRegio2, 2) == "00") {
                w.lblTelefoon2 = "Niet opgezocht";
                w.lblTelefoon2Rood = true;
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
        const std::string street = left(w.lblAdres2, 1);
        std::string page = get("/wit/scripts/dtgi.dll/white?iname=" + percentEncode(w.lblNaam2) + "&initials=&city=" +
                               percentEncode(place) + "&street=" + percentEncode(street) + "&region=0");
        const Pos begin = find(page, "<!-- BLOK UITGELEZEN WAARDEN  -->");
        const Pos end = find(begin, page, "<!-- EINDE BLOK UITGELEZEN WAARDEN -->");
        EXPECT_NE(begin.value_or(0), 0) << "start of the read-out block";
        EXPECT_NE(end.value_or(0), 0) << "end of the read-out block";
        if (const Cut block = mid(page, begin, minus(end, begin))) page = *block;
        const Pos adres = find(page, w.lblAdres2);
        assign(w.lblTelefoon2, mid(page, plus(find(plus(adres, -600), page, "number>"), 7), 11L));
        w.lblTelefoon2Rood = false;
        if (w.lblTelefoon2.empty()) {
            w.lblTelefoon2 = "Niets gevonden";
            w.lblTelefoon2Rood = true;
        }
    }

    httplib::Client client_;
    std::string huidige_;
    WalkResult result_;
};

}  // namespace korvex::simulator::testing
