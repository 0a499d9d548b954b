// One server of redirects for the transfer and the download alike, and the
// table of what each of them does with them: followed up to five times,
// only to http and https, never to an address with user information (none
// of the program's own holds any), whatever form the Location takes. Each
// redirect answer carries a body of its own, which is never handed out.
#pragma once

#include <httplib.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <string>

#include "engine/transfer.hpp"
#include "tests/support/loopback_server.hpp"

namespace korvex::testing {

// Answers /target (and /target@mirror) with "doel", counting the requests
// that reach it; every other route redirects.
class RedirectServer {
public:
    RedirectServer()
        : server_([this](httplib::Server& s) {
              for (const char* path : {"/target", "/target@mirror"}) {
                  const auto target = [this](const httplib::Request&, httplib::Response& res) {
                      ++targetRequests_;
                      res.set_content("doel", "text/plain");
                  };
                  s.Get(path, target);
                  s.Post(path, target);
              }
              // To the target on this server, written in front of its host.
              const auto toTarget = [&s](const std::string& from, const std::string& before) {
                  redirect(s, from, [before](const std::string& host) { return before + host + "/target"; });
              };
              toTarget("/to-absolute", "http://");
              toTarget("/to-user-password", "http://user:password@");
              toTarget("/to-user", "http://user@");
              toTarget("/to-empty-user", "http://@");
              toTarget("/to-scheme-relative-user", "//user:password@");
              toTarget("/to-upper-case-user", "HTTP://User:Password@");
              redirect(s, "/hop-to-user", [](const std::string&) { return "/to-user-password"; });
              redirect(s, "/to-at-in-path", [](const std::string&) { return "/target@mirror"; });
              redirect(s, "/to-ftp", [](const std::string&) { return "ftp://127.0.0.1/"; });
              // Names that the test resolver answers (tests/support/test_resolver.hpp):
              // 127.0.0.1 for one under .test, not found for one under .invalid.
              redirect(s, "/to-named-host", [](const std::string& host) {
                  return "http://redirect.test" + host.substr(host.find(':')) + "/target";
              });
              redirect(s, "/to-invalid",
                       [](const std::string&) { return "http://ezat.invalid/callbook/cgi-bin/callboek.cgi"; });
              redirect(s, "/to-invalid-with-port", [](const std::string&) { return "http://VERON.INVALID.:8080/"; });
              redirect(s, "/to-invalid-https", [](const std::string&) { return "https://mervik.invalid/korvex.tgz"; });
              redirect(s, "/hop-to-invalid", [](const std::string&) { return "/to-invalid"; });
              redirect(s, "/to-file", [](const std::string&) { return "file:///etc/hostname"; });
              s.Get(R"(/hops/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
                  const int left = std::stoi(req.matches[1]);
                  if (left == 0) {
                      res.set_content("einde", "text/plain");
                  } else {
                      res.set_redirect("/hops/" + std::to_string(left - 1));
                      res.set_content("<p>Verhuisd</p>", "text/html");
                  }
              });
          }) {}

    std::string url(const std::string& path) const { return server_.url(path); }
    int targetRequests() const { return targetRequests_; }

private:
    static void redirect(httplib::Server& s, const std::string& from,
                         const std::function<std::string(const std::string& host)>& to) {
        const auto answer = [to](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(to(req.get_header_value("Host")));
            res.set_content("<p>Verhuisd</p>", "text/html");
        };
        s.Get(from, answer);
        s.Post(from, answer);
    }

    std::atomic<int> targetRequests_ = 0;
    LoopbackServer server_;  // last: stops before the count its handlers write
};

struct RedirectCase {
    const char* name;
    std::string path;
    std::optional<std::string> body;  // nothing: fails with failure, the target unasked
    int failure = 0;
    const char* resolved = nullptr;  // a name the resolver is asked for on the way
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

inline const RedirectCase kRedirectCases[] = {
    {"OneHop", "/hops/1", "einde"},
    {"FiveHops", "/hops/5", "einde"},
    {"SixHops", "/hops/6", std::nullopt, transfer_failure::kOther},
    {"ToFtp", "/to-ftp", std::nullopt, transfer_failure::kBadAddress},
    {"ToFile", "/to-file", std::nullopt, transfer_failure::kBadAddress},
    {"ToAbsoluteAddress", "/to-absolute", "doel"},
    {"AtSignInThePath", "/to-at-in-path", "doel"},
    {"ToUserAndPassword", "/to-user-password", std::nullopt, transfer_failure::kBadAddress},
    {"ToUserName", "/to-user", std::nullopt, transfer_failure::kBadAddress},
    {"ToEmptyUserName", "/to-empty-user", std::nullopt, transfer_failure::kBadAddress},
    {"SchemeRelativeToUserInformation", "/to-scheme-relative-user", std::nullopt, transfer_failure::kBadAddress},
    {"UpperCaseToUserInformation", "/to-upper-case-user", std::nullopt, transfer_failure::kBadAddress},
    {"ToUserInformationAtTheSecondHop", "/hop-to-user", std::nullopt, transfer_failure::kBadAddress},
    {"ToANamedHost", "/to-named-host", "doel", 0, "redirect.test"},
    // A name under .invalid fails at once, as the first address does, and
    // no resolver is asked for it.
    {"ToAnInvalidHost", "/to-invalid", std::nullopt, transfer_failure::kHostNotFound},
    {"ToAnInvalidHostWithAPort", "/to-invalid-with-port", std::nullopt, transfer_failure::kHostNotFound},
    {"ToAnInvalidHostOverHttps", "/to-invalid-https", std::nullopt, transfer_failure::kHostNotFound},
    {"ToAnInvalidHostAtTheSecondHop", "/hop-to-invalid", std::nullopt, transfer_failure::kHostNotFound},
};

}  // namespace korvex::testing
