#include "apps/korvex-lookup/follow_run.hpp"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/korvex-lookup/report.hpp"
#include "codec/windows1252.hpp"
#include "desktop/end_signals.hpp"
#include "desktop/follow_setting.hpp"
#include "files/file_error.hpp"
#include "follow/follow_search.hpp"
#include "follow/follower.hpp"
#include "follow/found_records.hpp"

namespace korvex::lookup {

namespace {

// "57 berichten ontvangen, waarvan 2 genegeerd (1 afgekapt, 1 met een DX-call die geen tekst is)"
std::string Summary(const follow::Counters& c) {
    std::string text = std::to_string(c.datagrams) + " berichten ontvangen";
    if (c.faulty() == 0) return text;
    text += ", waarvan " + std::to_string(c.faulty()) + " genegeerd (";
    bool first = true;
    const auto part = [&](std::uint64_t count, const char* what) {
        if (count == 0) return;
        text += (first ? "" : ", ") + std::to_string(count) + " " + what;
        first = false;
    };
    part(c.truncated, "afgekapt");
    part(c.wrongMagic, "niet van WSJT-X of JTDX");
    part(c.oldSchema, "met een te oud schema");
    part(c.tooLong, "te lang");
    part(c.badSenderId, "met een afzender die geen tekst is");
    part(c.badDxCall, "met een DX-call die geen tekst is");
    return text + ")";
}

// {"gelogd":"PA3XYZ","aangevuld":["NAME","QTH"]}
std::string LoggedLine(const follow::LoggedContact& contact) {
    nlohmann::ordered_json j;
    j["gelogd"] = contact.callSign;
    j["aangevuld"] = contact.filled;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

int FollowRun(const Options& options, Lookup& lookup, PacedLookup& paced, std::ostream& out, std::ostream& err) {
    // Ctrl+C, SIGTERM and SIGHUP end the run between two steps of its own.
    bool stop = false;
    const EndSignals signals(lookup.events(), [&] {
        stop = true;
        lookup.interrupt();
    });

    // The call sign handed over for searching, until it has been searched:
    // the search is typed and paced as every other search of the tool. It
    // is handed over once the pause after the search before has passed (at
    // once when the cache answers it), so that the call sign searched then
    // is the newest that settled.
    std::optional<Text> next;
    std::unique_ptr<follow::FollowSearch> search;
    search = std::make_unique<follow::FollowSearch>(
        lookup.form(), [&](const Text& callSign) { next = callSign; },
        [&] { return !next && !paced.owesPauseBefore(Windows1252ToUtf8(search->pending().value_or(""))); });
    std::unique_ptr<follow::Follower> follower;
    try {
        follower = std::make_unique<follow::Follower>(
            lookup.events(), *options.follow, options.settle.value_or(follow::SettleRule::kDefaultSettleTime),
            [&](const follow::Follower::Settled& settled) { search->settled(settled.dxCall); });
    } catch (const follow::FollowError& e) {
        err << "korvex-lookup: " << e.what() << "\n";
        return 2;
    }

    // The records of the searches, for the contacts that are logged.
    follow::SearchRecords records(lookup.form());
    if (!options.forward.to.empty() || options.forward.log) {
        try {
            follow::Forwarder& forwarder = follower->forward(
                options.forward, lookup.waitBudget(),
                {[&](const Text& callSign) { return records.find(callSign); },
                 [&](const Text& callSign) { search->settled(callSign); },
                 [&](const follow::LoggedContact& contact) {
                     // Beside the records; a CSV table keeps its rows.
                     (options.format == Format::Csv ? err : out) << LoggedLine(contact) << std::flush;
                 },
                 [&](const std::string& trouble) { err << "korvex-lookup: " << trouble << "\n"
                                                       << std::flush; }});
            records.setEnded([&forwarder](const Text& callSign) { forwarder.searchEnded(callSign); });
        } catch (const follow::FollowError& e) {
            err << "korvex-lookup: " << e.what() << "\n";
            return 2;
        } catch (const FileError& e) {
            err << "korvex-lookup: --log: " << e.what() << "\n";
            return 2;
        }
    }

    err << "korvex-lookup: volgt " << follower->endpoint().text();
    if (!options.forward.to.empty()) err << ", stuurt door naar " << ForwardListText(options.forward.to);
    err << " (Ctrl+C stopt)\n" << std::flush;
    if (options.format == Format::Csv) out << CsvHeader() << std::flush;
    Progress progress(0, err, false);
    int status = 0;
    while (true) {
        lookup.runUntil([&] { return next.has_value(); });
        if (stop) break;
        const std::string callSign = Windows1252ToUtf8(*next);
        std::string printed;
        if (!WithMemoryFor(callSign, progress, err,
                           [&] { printed = Printed(paced.search(callSign), options.format, options.valuesOnly); })) {
            status = 1;
        }
        next.reset();
        if (stop) break;  // the search was given up on: its record is not whole
        out << printed << std::flush;
        search->check();
    }
    err << "korvex-lookup: gestopt; " << Summary(follower->counters());
    if (const follow::Forwarder* forwarder = follower->forwarder(); forwarder && !options.forward.to.empty()) {
        err << "; " << forwarder->counters().forwarded << " doorgestuurd, waarvan " << forwarder->counters().filled
            << " aangevuld, en " << forwarder->counters().replies << " antwoorden teruggestuurd";
    }
    err << "\n";
    return status;
}

}  // namespace korvex::lookup
