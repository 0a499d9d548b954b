// The maker's site on a loopback server, with the news bulletin and the
// update description a test gives, and texts of any length for them.
//
//   MakerSite site;
//   site.setNews(LongNews(1 << 20));
//   sites.mervik = site.host();
#pragma once

#include <mutex>
#include <string>

#include "tests/support/loopback_server.hpp"

namespace korvex::testing {

class MakerSite {
public:
    MakerSite()
        : server_([this](httplib::Server& s) {
              s.Get("/software/korvex/news.txt", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(file(news_), "text/plain; charset=windows-1252");
              });
              s.Get("/software/korvex/korvexupd.txt", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(file(update_), "text/plain; charset=windows-1252");
              });
          }) {}

    void setNews(std::string news) { set(news_, std::move(news)); }
    void setUpdate(std::string update) { set(update_, std::move(update)); }

    // "127.0.0.1:PORT", as the MERVIK setting takes it.
    std::string host() const { return server_.host(); }

private:
    void set(std::string& file, std::string text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        file = std::move(text);
    }
    std::string file(const std::string& which) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return which;
    }

    std::mutex mutex_;
    std::string news_;
    std::string update_;
    LoopbackServer server_;  // last: stops before the files its handlers read
};

// size characters of Dutch words, each word the next of a counted list, so
// that any two cuts at different places differ.
inline std::string Words(std::size_t size, const std::string& word) {
    std::string text;
    text.reserve(size + 32);
    for (unsigned n = 1; text.size() < size; ++n) text += word + std::to_string(n) + (n % 12 == 0 ? "\r\n" : " ");
    text.resize(size);
    return text;
}

// A news bulletin of size characters in all: a date of ten, then its text.
inline std::string LongNews(std::size_t size) { return "24-12-2026" + Words(size - 10, "bericht"); }

// An update description of version 1.0.23 whose three texts are each
// textSize characters long; its download lies on host.
inline std::string LongDescription(std::size_t textSize, const std::string& host) {
    return "MIN=23MAJ=1TXT=" + Words(textSize, "nieuw") + "MINUPD=" + Words(textSize, "verbeterd") +
           "MAJUPD=" + Words(textSize, "ophalen") + "URL=http://" + host + "/software/korvex/korvex-1.0.23.tar.gzEOF";
}

}  // namespace korvex::testing
