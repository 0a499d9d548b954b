// A small web server that plays the five web sources of the lookup chain and
// the maker's site on 127.0.0.1, with built-in pages for a handful of
// fictional call signs (see CallSigns()). Integration tests start it in
// process; the executable korvex-sources-simulator serves it for a demo.
//
// Every page is bytes in Windows-1252. The pages are shaped as the sources'
// pages are: each value stands at the fixed distance behind its marker at
// which the program cuts it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex::simulator {

enum class Source {
    Ezat,          // licence registry
    Kadolt,        // amateur database
    Satalias,      // satellite-amateur alias directory
    Veron,         // association callbook
    Telefoongids,  // phone directory
    Mervik,        // the maker's site: news, update description, download
    Vrza,          // the home page "/", which every Web menu entry opens
    Other,         // a path that is no page of any site (always 404, no faults)
};

enum class Fault {
    None,
    EmptyBody,           // 200 with a body of no bytes
    CloseWithoutAnswer,  // the connection is closed before any byte is sent
    SlowAnswer,          // the normal answer, after setSlowAnswerDelayMs
    NotFound404,         // 404 with a small HTML status page
    ServerError500,      // 500 with a small HTML status page
};

// Names as on the command line and in the request log: "ezat", "kadolt",
// "satalias", "veron", "telefoongids", "mervik", "vrza" ("-" for Other);
// "none", "empty", "close", "slow", "404", "500".
std::string SourceName(Source source);
std::optional<Source> SourceFromName(const std::string& name);  // never Other
std::string FaultName(Fault fault);
std::optional<Fault> FaultFromName(const std::string& name);

struct Request {
    Source source = Source::Other;
    std::string method;
    std::string path;       // as received, before any "?"
    std::string query;      // as received, behind the "?" (still percent-encoded)
    std::string body;       // as received
    std::string userAgent;  // the User-Agent header, "" when absent
};

// What the window shows when the search for one of the built-in call signs
// has ended, field by field (Windows-1252 bytes, as the controls hold them).
struct CallSignInfo {
    std::string callSign;     // as typed into the search box (may end in a blank)
    std::string description;  // Dutch: which ending of the chain it walks
    // The chain runs in a circle (changed call signs or "newcall=" answers
    // that lead back): how such a search ends is up to the program, so the
    // fields below are left empty and mean nothing.
    bool cycle = false;

    std::string lblRoepnaam2;
    std::string lblMachtiging2;
    std::string lblBeginMachtiging2;
    std::string lblEindeMachtiging2;
    std::string lblVoornaam2;
    std::string lblEmail2;
    std::string lblHomepage2;
    std::string lblAX252;
    std::string lblNaam2;
    std::string lblAdres2;
    std::string lblWoonplaats2;
    std::string lblLand2;
    std::string lblRegio2;
    std::string lblTelefoon2;
    bool lblTelefoon2Red = false;  // a phone status text (red) rather than a number
    std::string Frame1;            // status captions of the three panels
    std::string Frame2;
    std::string Frame3;
    std::string lblVoortgang = "Zoeken gereed";
    std::string txtZoekRoepnaam;  // what the search box holds at the end
};

// The built-in call signs, in a fixed order.
const std::vector<CallSignInfo>& CallSigns();
// The entry for a call sign as typed, or nullptr.
const CallSignInfo* FindCallSign(const std::string& callSign);

// A file of the maker's site that is served in one of several versions.
struct MakerFile {
    std::string name;         // as the simulator's options take it
    std::string description;  // Dutch: what the program makes of it
};

// The versions of the update description korvexupd.txt and of the news
// bulletin news.txt, the default first. The update descriptions are written
// for a program at version 1.0.22; the default announces 1.0.23.
const std::vector<MakerFile>& UpdateDescriptions();
const std::vector<MakerFile>& NewsBulletins();

// What the server gives any client, however it behaves: it serves at most
// kMaxConnections connections at once (a further one waits to be accepted
// until one of them ends), and one request, its request line, headers and
// body together, may send at most kMaxRequestBytes; a connection that sends
// more is closed. The sources' requests are far smaller.
inline constexpr std::size_t kMaxConnections = 16;
inline constexpr std::size_t kMaxRequestBytes = 64 * 1024;

class SourcesSimulator {
public:
    SourcesSimulator();
    ~SourcesSimulator();  // stops
    SourcesSimulator(const SourcesSimulator&) = delete;
    SourcesSimulator& operator=(const SourcesSimulator&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and serves on background
    // threads; returns the port. Throws std::runtime_error when the port
    // cannot be opened and std::logic_error when already started.
    int start(int port = 0);
    // Stops serving; waiting slow answers are released at once. Safe to call
    // when not started. The simulator can be started again afterwards.
    void stop();
    int port() const;          // 0 when not started
    std::string host() const;  // "127.0.0.1:PORT"

    // Thread-safe; each takes effect for the next request.
    void setFault(Source source, Fault fault);
    Fault fault(Source source) const;
    void setSlowAnswerDelayMs(int milliseconds);  // default 3000
    // Every answer, faults included, waits this long before it is sent
    // (default 0); stop() releases a waiting answer at once.
    void setAnswerDelayMs(int milliseconds);
    // Connections are kept alive for further requests (up to 5 s idle) unless
    // this is set: then each answer closes its connection. Takes effect at
    // the next start().
    void setCloseAfterEachRequest(bool close);

    // The versions of the maker's files served, by the names of
    // updateDescriptions() and newsBulletins(); std::invalid_argument for
    // another name. Thread-safe; each takes effect for the next request.
    void setUpdateDescription(const std::string& name);
    void setNews(const std::string& name);
    // The time over which a download is sent, in pieces, with its length
    // announced first; 0 (the default) sends it at once.
    void setDownloadDurationMs(int milliseconds);

    // The request record, which tests read: off unless it is turned on,
    // so that a simulator serving for long keeps nothing of what it is sent.
    // Turning it off drops what it holds. Thread-safe; takes effect for the
    // next request.
    void setKeepRequests(bool keep);
    // Every request received since the record was turned on (or since
    // clearRequests), in order. Throws std::logic_error when the record is
    // off, so that a reader never takes "none kept" for "none received".
    std::vector<Request> requests() const;
    void clearRequests();
    // Called once for every answered or dropped request with one line: the
    // method, the source, the path and query (or the POST body) and the
    // status. Called from the serving threads, one call at a time.
    void setLog(std::function<void(const std::string& line)> log);

    // The text of a sites.ini that points every site at this server, with
    // the given transfer time-out (1 to 3600 s). Requires a started server.
    std::string sitesIni(int timeoutSeconds = 15) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace korvex::simulator
