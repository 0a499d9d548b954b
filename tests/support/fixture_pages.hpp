// Small fixture pages for the sources, and functions that drive a search on the
// fakes.
//
// A page is built by placing texts at 1-based positions, so that a case reads
// as "marker X at position p, value v at p + d"; the gaps are padded with a
// filler character that no marker contains.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/chain.hpp"
#include "engine/text.hpp"
#include "tests/support/fakes.hpp"

namespace korvex::testing {

inline constexpr char kFiller = '.';
inline constexpr char kTab = '\t';

class Page {
public:
    // Places text so that its first character stands at position (1-based).
    // Placing over a text placed before is a mistake in the fixture.
    Page& at(int position, const Text& text) {
        if (position < 1) throw std::logic_error("fixture: position below 1");
        const auto from = static_cast<std::size_t>(position - 1);
        for (const auto& [begin, end] : placed_) {
            if (from < end && from + text.size() > begin) {
                throw std::logic_error("fixture: \"" + text + "\" at " + std::to_string(position) +
                                       " overlaps a text placed before");
            }
        }
        if (text_.size() < from + text.size()) text_.resize(from + text.size(), kFiller);
        text_.replace(from, text.size(), text);
        placed_.emplace_back(from, from + text.size());
        return *this;
    }
    // Pads the page with filler to exactly length characters.
    Page& length(int length) {
        if (static_cast<std::size_t>(length) < text_.size()) throw std::logic_error("fixture: page too long");
        text_.resize(static_cast<std::size_t>(length), kFiller);
        return *this;
    }
    // The position just behind the last character.
    int end() const { return static_cast<int>(text_.size()) + 1; }

    const Text& str() const { return text_; }
    operator const Text&() const { return text_; }  // NOLINT: a page is its text

private:
    Text text_;
    std::vector<std::pair<std::size_t, std::size_t>> placed_;
};

// A text and the position its first character stands at.
struct Placed {
    int position;
    Text text;
};

// A page of exactly length characters holding each piece at its position,
// filler around them.
inline Text Build(const std::vector<Placed>& pieces, int length) {
    Page page;
    for (const auto& piece : pieces) page.at(piece.position, piece.text);
    return page.length(length);
}

// Quoted with the control characters visible, for case names and messages.
inline std::string Shown(const Text& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

// Names a parameterised case by its "name" member, so that test names read
// as the cases do.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

// Hosts of the sources in the tests; the database's has a port, so that a
// test sees the host setting joined verbatim.
inline Sites TestSites() {
    Sites s;
    s.ezat = "register.test";
    s.kadolt = "hamdb.test:8080";
    s.satalias = "alias.test";
    s.veron = "veron.test";
    s.telefoongids = "gids.test";
    s.vrza = "vrza.test";
    s.mervik = "mervik.test";
    return s;
}

// The request addresses, with the call sign, name and so on as they must
// appear on the wire (already percent-encoded by the caller of these).
inline Text RegistryUrl(const Text& encodedCall) {
    return "http://register.test/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=" + encodedCall;
}
inline Text DatabaseUrl(const Text& encodedCall) {
    return "http://hamdb.test:8080/cgi-bin//fse/free-search.cgi?template=free-search-detail.html"
           "&dbname=hamdb.txt&action=searchdbdisplay&wordmatch-keywords=yes&keywords=" +
           encodedCall;
}
inline Text AliasUrl(const Text& encodedCall) { return "http://alias.test/cgi-bin/testalias?callsign=" + encodedCall; }
inline const Text kCallbookUrl = "http://veron.test/cgi-bin/clbk.cgi";
inline const Text kUserAgent = "user-agent:Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)\r\n";
inline Text PhoneUrl(const Text& encodedName, const Text& encodedCity, const Text& encodedStreet) {
    return "http://gids.test/wit/scripts/dtgi.dll/white?iname=" + encodedName + "&initials=&city=" + encodedCity +
           "&street=" + encodedStreet + "&region=0";
}

// Answers OpenURL from a table: the page for a known address, a failed
// fetch for an address mapped to nullopt, an empty page for any other.
using PageTable = std::map<Text, std::optional<Text>>;
inline void Serve(FakeTransfer& transfer, PageTable table) {
    transfer.page = [table = std::move(table)](const Text& url) -> Text {
        const auto it = table.find(url);
        if (it == table.end()) return "";
        if (!it->second) throw StepFailure(transfer_failure::kCannotConnect, "no connection");
        return *it->second;
    };
}

// The licence registry's record: "Vergunning" at 200 (class at 319),
// "Datum verlening" at 400 (begin at 515), "Datum einde" at 600 (end at 711).
inline Text RegistryPage(const Text& klasse, const Text& begin, const Text& einde) {
    Page p;
    p.at(1, "<html>").at(200, "Vergunning").at(400, "Datum verlening").at(600, "Datum einde");
    if (!klasse.empty()) p.at(319, klasse);
    if (!begin.empty()) p.at(515, begin);
    if (!einde.empty()) p.at(711, einde);
    return p.length(800);
}
// The registry's answer that the call sign is not registered.
inline Text NotRegisteredPage() {
    return Page().at(1, "<html>").at(50, "Deze roepnaam is niet uitgegeven").length(300);
}

// The amateur database's record of call: the call sign at 100, then each
// label, its value at the label's distance and the "</font>" right behind
// the value, the next label 20 characters after that "</font>".
struct Record {
    Text voornaam, email, homepage, ax25, opmerkingen;
};
inline Text DatabasePage(const Text& call, const Record& r) {
    Page p;
    p.at(1, "<html>").at(100, call);
    int label = 200;
    for (const auto& [name, distance, value] : {std::tuple<Text, int, Text>{"Naam:", 53, r.voornaam},
                                                {"e-mail:", 55, r.email},
                                                {"website:", 56, r.homepage},
                                                {"packet radio:", 61, r.ax25},
                                                {"opmerkingen:", 60, r.opmerkingen}}) {
        p.at(label, name);
        if (!value.empty()) p.at(label + distance, value);
        const int font = label + distance + static_cast<int>(value.size());
        p.at(font, "</font>");
        label = font + 7 + 20;
    }
    return p.length(p.end() + 50);
}

// The alias directory's page with an address for call.
inline Text AliasPage(const Text& address) {
    return Page().at(1, "<html>").at(80, "<a href=\"mailto:" + address + "\">").length(200);
}

// The association callbook's page: "Call sign" at 50, "Name" at 100 with the
// name at 113 and a TAB two characters behind it; then "Address", "City",
// "Country", "QSL-region", each value 13 characters behind its label and the
// next label two characters behind the value ("Validation" ends the region).
struct Entry {
    Text naam, adres, woonplaats, land, regio;
};
inline Text CallbookPage(const Entry& e) {
    Page p;
    p.at(1, "<html>").at(50, "Call sign").at(63, "PA3XYZ").at(100, "Name");
    if (!e.naam.empty()) p.at(113, e.naam);
    int tab = 113 + static_cast<int>(e.naam.size()) + 1;
    p.at(tab, Text(1, kTab));
    int label = tab + 10;
    for (const auto& [name, value, next] : {std::tuple<Text, Text, Text>{"Address", e.adres, "City"},
                                            {"City", e.woonplaats, "Country"},
                                            {"Country", e.land, "QSL-region"},
                                            {"QSL-region", e.regio, "Validation"}}) {
        if (name == "Address") p.at(label, name);
        if (!value.empty()) p.at(label + 13, value);
        label = label + 13 + static_cast<int>(value.size()) + 1;
        p.at(label, next);
    }
    return p.length(p.end() + 30);
}

// The phone directory's page: the block starts at 101; in it the address at
// block position 800 and "number>" with the number at block position 700.
inline const Text kBlockStart = "<!-- BLOK UITGELEZEN WAARDEN  -->";
inline const Text kBlockEnd = "<!-- EINDE BLOK UITGELEZEN WAARDEN -->";
inline Text PhonePage(const Text& adres, const Text& number) {
    Page block;
    block.at(1, kBlockStart).at(700, "number>" + number).at(800, adres);
    Page page;
    page.at(1, "<html>").at(101, block.length(block.end() + 20).str());
    page.at(page.end(), kBlockEnd);
    return page.length(page.end() + 20);
}

// The search's state, as the window shows it.
inline ::testing::AssertionResult SearchEnded(const Weergave& w) {
    std::string wrong;
    if (!w.txtZoekRoepnaamEnabled) wrong += " search box disabled;";
    if (!w.mnuKladblokEnabled) wrong += " export disabled;";
    if (w.Timer1Enabled) wrong += " Timer1 on;";
    if (w.Timer2Enabled) wrong += " Timer2 on;";
    if (w.lblVoortgangIndicatorVisible) wrong += " square shown;";
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "search not ended:" << wrong;
}
inline ::testing::AssertionResult SearchWaiting(const Weergave& w) {
    std::string wrong;
    if (w.txtZoekRoepnaamEnabled) wrong += " search box enabled;";
    if (w.mnuKladblokEnabled) wrong += " export enabled;";
    if (!w.Timer1Enabled && !w.Timer2Enabled) wrong += " both timers off;";
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "search not running:" << wrong;
}

// Puts the form in the state a search is in once STARTZOEKEN has accepted
// callSign, without running any source.
inline void AsIfSearching(Form& f, const Text& callSign) {
    auto& w = f.weergave;
    w.txtZoekRoepnaamEnabled = false;
    w.mnuKladblokEnabled = false;
    w.Timer1Enabled = true;
    f.HuidigeRoepnaam = callSign;
    f.redirects.searchStarted(callSign, true);
    f.notRegisteredThisSearch = false;
}

// Starts a search for callSign as the user would: a six-character call sign
// put into the box starts by itself, a shorter one with Enter.
inline void StartSearch(FakeWindow& fw, const Text& callSign) {
    fw.w().txtZoekRoepnaam = callSign;
    if (callSign.size() < 6) TypeKey(fw.form, 13);
}

// Every value a field takes, in order, for as long as the field lives.
inline std::vector<Text>& Recorded(Field<Text>& field) {
    struct Values {
        std::vector<Text> values;
        Subscription recording;
    };
    auto values = std::make_shared<Values>();
    // Kept by its own observer, which the field lets go of when it goes.
    values->recording = field.observe([values](const Text& t) { values->values.push_back(t); });
    return values->values;
}

// One log of what a search does, in order: the progress texts, the panel
// captions and the pages fetched on either transfer instance. Install it
// after the pages are served.
struct Journal {
    std::vector<Text> entries;
    std::vector<Subscription> watching;
};
inline std::shared_ptr<Journal> Watch(FakeWindow& fw) {
    auto j = std::make_shared<Journal>();
    for (auto [field, name] : {std::pair{&fw.w().lblVoortgang, "progress "}, std::pair{&fw.w().Frame1, "Frame1 "},
                               std::pair{&fw.w().Frame2, "Frame2 "}, std::pair{&fw.w().Frame3, "Frame3 "}}) {
        Journal* journal = j.get();
        j->watching.push_back(field->observe(
            [journal, name = Text(name)](const Text& t) { journal->entries.push_back(name + Shown(t)); }));
    }
    for (auto [transfer, name] : {std::pair{&fw.inet1, "Inet1 "}, std::pair{&fw.inet, "Inet "}}) {
        transfer->page = [j, name = Text(name), inner = transfer->page](const Text& url) {
            j->entries.push_back(name + url);
            return inner(url);
        };
    }
    return j;
}

}  // namespace korvex::testing
