// What the fuzz targets share: the input cut into records, a form on fake
// ports that serves those records as pages, and the invariants that every
// search keeps whatever the pages hold. A violated invariant ends the run as
// a crash, with what was violated on standard error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/chain.hpp"
#include "tests/support/fakes.hpp"

namespace korvex::fuzz {

// The input cut at every NUL byte: page texts themselves can hold NUL only
// where a target takes the rest of the input as its last record.
inline std::vector<Text> Records(const std::uint8_t* data, std::size_t size, std::size_t most) {
    std::vector<Text> records(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && records.size() < most) {
            records.emplace_back();
        } else {
            records.back() += static_cast<char>(data[i]);
        }
    }
    return records;
}

// The whole input as one text.
inline Text Input(const std::uint8_t* data, std::size_t size) {
    return Text(reinterpret_cast<const char*>(data), size);
}

inline const Text& RecordAt(const std::vector<Text>& records, std::size_t i) {
    static const Text kNone;
    return i < records.size() ? records[i] : kNone;
}

inline void Require(bool holds, const char* invariant, const Text& detail = "") {
    if (holds) return;
    std::fprintf(stderr, "invariant violated: %s [%s]\n", invariant, detail.c_str());
    std::abort();
}

// A call sign that the search box takes and STARTZOEKEN accepts, made from
// the first six bytes of text: 'P' first, a digit third, the rest as given
// (padded to six, so that putting it into the box starts the search).
inline Text AcceptedCallSign(const Text& text) {
    Text call = text.substr(0, 6);
    call.resize(6, 'A');
    call[0] = 'P';
    call[2] = static_cast<char>('0' + static_cast<unsigned char>(call[2]) % 10);
    return call;
}

// The texts the program itself writes into value fields.
inline bool IsProgramText(const Text& text) {
    static const Text kTexts[] = {"Zoekactie verder gestaakt, betreft Silent Key", "Als deze gegevens niet juist zijn,",
                                  "neem dan kontakt op met KADOLT", "Niet opgezocht", "Niets gevonden"};
    return std::find(std::begin(kTexts), std::end(kTexts), text) != std::end(kTexts);
}

// The source an address of the chain asks.
enum class Asked { Registry, Database, Alias, PhoneDirectory };

inline Asked SourceOf(const Text& url) {
    if (url.find("/callbook/cgi-bin/callboek.cgi?") != Text::npos) return Asked::Registry;
    if (url.find("/cgi-bin//fse/free-search.cgi?") != Text::npos) return Asked::Database;
    if (url.find("/cgi-bin/testalias?") != Text::npos) return Asked::Alias;
    return Asked::PhoneDirectory;
}

// A form on fake ports that notes the longest page it was served.
struct Window : testing::FakeWindow {
    std::size_t longestPage = 0;
    int callbookAnswers = 0;

    // Serves every OpenURL of either instance from page(url), noting it.
    void serve(std::function<std::optional<Text>(const Text& url)> page) {
        for (testing::FakeTransfer* t : {&inet1, &inet}) {
            t->page = [this, page](const Text& url) -> Text {
                const std::optional<Text> answer = page(url);
                if (!answer) throw StepFailure(transfer_failure::kTimedOut, "fetch failed");
                note(*answer);
                return *answer;
            };
        }
    }

    // Serves the same page for every address.
    void serveEverywhere(const Text& page) {
        serve([page](const Text&) -> std::optional<Text> { return page; });
    }

    void note(const Text& page) { longestPage = std::max(longestPage, page.size()); }

    // Puts the call sign into the search box in one change, which starts
    // the search.
    void start(const Text& callSign) { w().txtZoekRoepnaam = callSign; }

    // Answers the association's requests while the search waits for one:
    // body(data posted) gives the answer, nothing for a failed request. A
    // replacing call sign restarts the search at most ten times, so no
    // search waits for a twelfth answer.
    void answerCallbook(const std::function<std::optional<Text>(const Text& posted)>& body) {
        while (form.searching()) {
            Require(inet1.executed.size() == static_cast<std::size_t>(callbookAnswers) + 1,
                    "a running search waits for the association's answer");
            Require(callbookAnswers < 11, "at most eleven searches after one started by hand");
            const std::optional<Text> answer = body(inet1.executed.back().data);
            ++callbookAnswers;
            if (answer) {
                note(*answer);
                inet1.complete(*answer);
            } else {
                inet1.fail(transfer_failure::kTimedOut, "timed out");
            }
        }
    }

    // The state of a search that has ended, and values that all come from
    // the pages.
    void requireEnded() {
        const auto& v = w();
        Require(!form.searching() && v.txtZoekRoepnaamEnabled, "the search box ends enabled");
        Require(v.mnuKladblokEnabled, "the export ends enabled");
        Require(!v.Timer1Enabled && !v.Timer2Enabled && !v.lblVoortgangIndicatorVisible, "the square ends still");
        Require(v.lblVoortgang == "Zoeken gereed", "the progress line ends finished", v.lblVoortgang);
        requireValuesFromPages();
    }

    void requireValuesFromPages() {
        const auto& v = w();
        const Field<Text>* values[] = {&v.lblMachtiging2,
                                       &v.lblBeginMachtiging2,
                                       &v.lblEindeMachtiging2,
                                       &v.lblVoornaam2,
                                       &v.lblEmail2,
                                       &v.lblHomepage2,
                                       &v.lblAX252,
                                       &v.lblNaam2,
                                       &v.lblAdres2,
                                       &v.lblLand2,
                                       &v.lblRegio2,
                                       &v.lblTelefoon2};
        for (const Field<Text>* value : values) {
            Require(IsProgramText(*value) || value->get().size() <= longestPage,
                    "no value is longer than the pages it was cut from", *value);
        }
        // The city rule puts an apostrophe before every "S-G" or "S-H".
        const Text city = ReplaceAll(ReplaceAll(v.lblWoonplaats2, "'S-G", "S-G"), "'S-H", "S-H");
        Require(IsProgramText(v.lblWoonplaats2) || city.size() <= longestPage,
                "no city is longer than its page but for the apostrophes", v.lblWoonplaats2);
        Require(v.lblRegio2.get().size() <= 2, "the region has at most two characters", v.lblRegio2);
        Require(IsProgramText(v.lblTelefoon2) || v.lblTelefoon2.get().size() <= 11,
                "a telephone number has at most eleven characters", v.lblTelefoon2);
        Require(form.HuidigeRoepnaam.size() <= 6, "a call sign has at most six characters", form.HuidigeRoepnaam);
    }
};

}  // namespace korvex::fuzz
