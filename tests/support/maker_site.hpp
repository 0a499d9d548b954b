// The maker's site on a loopback server, with the news bulletin and the
// update description a test gives, and texts of any length for them.
//
//   MakerSite site;
//   site.setNews(LongNews(1 << 20));
//   sites.mervik = site.host();
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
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

// How long the maker's texts are in a test of how the boxes cut them:
// each text of size characters, or texts that fill a whole file of size
// bytes (the news file; the update description with its three texts).
struct MakerTextSize {
    const char* name;
    std::size_t size;
    bool wholeFile;
    friend void PrintTo(const MakerTextSize& s, std::ostream* os) { *os << s.name; }
};

// Up to 4,000 characters a text is shown as the steps cut it; from the
// 4,001st on it is cut, also in files as large as a fetch may be.
inline const MakerTextSize kMakerTextSizes[] = {
    {"Empty", 0, false},
    {"FourThousand", 4000, false},
    {"FourThousandAndOne", 4001, false},
    {"SixteenKiB", 16 << 10, true},
    {"OneMiB", 1 << 20, true},
    {"SixteenMiBLessOneByte", (16 << 20) - 1, true},
};

// A text as a box shows it: the first 4,000 characters and " ..." (the
// Windows-1252 ellipsis), or all of it.
inline std::string ShownCut(const std::string& text) {
    return text.size() > 4000 ? text.substr(0, 4000) + " \x85" : text;
}

// The maker's files of one size, as the site serves them, and what their
// boxes show (Windows-1252).
struct MakerFiles {
    std::string news;
    std::string description;  // of an update to 1.0.23, offered to 1.0.22
    std::size_t offerTextSize;
    std::string newsShown;   // behind the title with the date
    std::string offerShown;  // the offer with its three texts
};

inline MakerFiles MakerFilesOf(const MakerTextSize& size, const std::string& host) {
    MakerFiles files;
    files.news = LongNews(size.wholeFile ? size.size : 10 + size.size);
    files.offerTextSize = size.wholeFile ? (size.size - LongDescription(0, host).size()) / 3 : size.size;
    files.description = LongDescription(files.offerTextSize, host);
    files.newsShown = ShownCut(files.news.substr(10));
    files.offerShown =
        "Je maakt nu gebruik van versie 1.0.22.\r\n\r\n" + ShownCut(Words(files.offerTextSize, "nieuw")) +
        ShownCut(Words(files.offerTextSize, "verbeterd")) + ShownCut(Words(files.offerTextSize, "ophalen"));
    return files;
}

}  // namespace korvex::testing
