// What the hostile server's sources can answer with pages: the sources'
// ordinary pages, answers held back, and the chain's own redirects without
// end.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "tests/apps/hostile_server.hpp"
#include "tests/support/fixture_pages.hpp"
#include "tools/sources-simulator/percent_decoding.hpp"

namespace korvex::testing {

inline std::string Head(int status, const std::string& fields) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + fields + "Connection: close\r\n\r\n";
}

inline HostileServer::Answer Page(const Text& body, int status = 200) {
    return [body, status](HostileServer::Connection& c, const HostileServer::Request&) {
        c.send(Head(status, "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
               body);
    };
}

// The answer given after ms milliseconds.
inline HostileServer::Answer Held(int ms, HostileServer::Answer answer) {
    return [ms, answer](HostileServer::Connection& c, const HostileServer::Request& r) {
        if (c.pause(ms)) answer(c, r);
    };
}

// The value of key in the request's query or form body.
inline std::string Asked(const HostileServer::Request& r, const char* key) {
    const std::string query = r.target.substr(r.target.find('?') + 1);
    const auto form = simulator::ParseForm(r.body.empty() ? query : r.body);
    const auto found = form.find(key);
    return found == form.end() ? "" : found->second;
}

// The sources' ordinary pages: the record of whichever call sign is asked.
inline const Entry kJan{"Jan de Vries", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"};

inline HostileServer::Answer DatabaseRecord(const Record& record) {
    return [record](HostileServer::Connection& c, const HostileServer::Request& r) {
        Page(DatabasePage(Asked(r, "keywords"), record))(c, r);
    };
}

inline void Ordinary(HostileServer& server) {
    server.answer(Source::Ezat, Page(RegistryPage("A", "01-02-90", "31-12-25")));
    server.answer(Source::Kadolt, DatabaseRecord({"Jan", "jan@example.nl", "www.jan.nl", "PI8ABC", ""}));
    server.answer(Source::Satalias, Page("Sorry, no."));
    server.answer(Source::Veron, Page(CallbookPage(kJan)));
    server.answer(Source::Telefoongids, Page(PhonePage("Dorpsstraat 1", "020-1234567")));
}

// A new call sign at every call: PA1AAA, PA1AAB, ...
inline std::function<std::string()> FreshCallSigns(const std::string& prefix) {
    auto next = std::make_shared<std::atomic<int>>(0);
    return [next, prefix] {
        const int n = (*next)++;
        return prefix + static_cast<char>('A' + n / 676 % 26) + static_cast<char>('A' + n / 26 % 26) +
               static_cast<char>('A' + n % 26);
    };
}

// A callbook that names a fresh replacing call sign in every answer.
inline HostileServer::Answer NewReplacingCallSigns() {
    return [fresh = FreshCallSigns("PA1")](HostileServer::Connection& c, const HostileServer::Request& r) {
        Page(CallbookPage({"Jan de Vries", "newcall=" + fresh(), "1234AB X", "NL", "12"}))(c, r);
    };
}

// A database that reports a fresh changed call sign in every record.
inline HostileServer::Answer NewChangedCallSigns() {
    return [fresh = FreshCallSigns("PA2")](HostileServer::Connection& c, const HostileServer::Request& r) {
        DatabaseRecord({"Jan", "", "", "", "call gewijzigd in " + fresh()})(c, r);
    };
}

// Both redirects without end, every answer held for holdMs.
inline void EndlessRedirects(HostileServer& server, int holdMs) {
    Ordinary(server);
    server.answer(Source::Veron, NewReplacingCallSigns());
    server.answer(Source::Kadolt, NewChangedCallSigns());
    for (const Source source : kAllSources) server.answer(source, Held(holdMs, server.answer(source)));
}

}  // namespace korvex::testing
