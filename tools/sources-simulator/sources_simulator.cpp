#include "tools/sources-simulator/sources_simulator.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "tools/sources-simulator/bounded_server.hpp"
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/percent_decoding.hpp"

namespace korvex::simulator {

namespace {

// Counts on Other being the last enumerator of Source and on the values running from 0 without
// gaps. The faults array is sized by it and SourceFromName loops up to it, so a new source belongs
// before Other.
constexpr std::size_t kSourceCount = static_cast<std::size_t>(Source::Other) + 1;

std::size_t IndexOf(Source source) { return static_cast<std::size_t>(source); }

// The pages the server knows, by method and path (matched literally, as
// received, before any decoding).
enum class Endpoint { Registry, Database, Alias, Callbook, PhoneDirectory, News, Update, Download, Home, Unknown };

// What a request leads to: the endpoint picks the page, the source picks the fault and the name in
// the log. Several endpoints may share one source, as the news, update and download paths do.
struct Route {
    Endpoint endpoint;
    Source source;
};

// The comparison is exact, so the double slash in the database path must be there, and a known
// path asked with the wrong method falls through to Unknown. HEAD is routed like GET; only the
// callbook takes POST.
Route RouteFor(const std::string& method, const std::string& path) {
    const bool get = method == "GET" || method == "HEAD";
    if (get && path == "/callbook/cgi-bin/callboek.cgi") return {Endpoint::Registry, Source::Ezat};
    if (get && path == "/cgi-bin//fse/free-search.cgi") return {Endpoint::Database, Source::Kadolt};
    if (get && path == "/cgi-bin/testalias") return {Endpoint::Alias, Source::Satalias};
    if (method == "POST" && path == "/cgi-bin/clbk.cgi") return {Endpoint::Callbook, Source::Veron};
    if (get && path == "/wit/scripts/dtgi.dll/white") return {Endpoint::PhoneDirectory, Source::Telefoongids};
    if (get && path == "/software/korvex/news.txt") return {Endpoint::News, Source::Mervik};
    if (get && path == "/software/korvex/korvexupd.txt") return {Endpoint::Update, Source::Mervik};
    if (get && pages::IsDownload(path)) return {Endpoint::Download, Source::Mervik};
    if (get && path == "/") return {Endpoint::Home, Source::Vrza};
    return {Endpoint::Unknown, Source::Other};
}

using Form = std::map<std::string, std::string>;

// Without a value the key only has to be present, and an empty value then counts too. The
// comparison is case-sensitive, so "taal=nl" does not satisfy a check for "NL".
bool Has(const Form& form, const std::string& key, const char* value = nullptr) {
    const auto found = form.find(key);
    return found != form.end() && (value == nullptr || found->second == value);
}

// The versions of the maker's files being served.
struct MakerFiles {
    // Both start as the first entry of their list, so neither list may be empty.
    std::string update = UpdateDescriptions().front().name;
    std::string news = NewsBulletins().front().name;
};

// The normal answer of an endpoint. A source's script asked without its
// fixed keys answers with a plain 404 page.
pages::Page Answer(Endpoint endpoint, const std::string& path, const std::string& query, const std::string& body,
                   const std::string& host, const MakerFiles& files) {
    // The callbook's keys come from the posted body and its query is ignored; for the other
    // endpoints it is the reverse.
    const Form form = ParseForm(endpoint == Endpoint::Callbook ? body : query);
    switch (endpoint) {
        case Endpoint::Registry:
            // Each case checks its keys with Has before it reads them with at(), which would throw
            // for an absent key. A failed check breaks out of the switch to the 404 page at the
            // end.
            if (Has(form, "action", "submit") && Has(form, "taal", "NL") && Has(form, "roepnaam")) {
                return pages::Registry(form.at("roepnaam"));
            }
            break;
        case Endpoint::Database:
            if (Has(form, "template", "free-search-detail.html") && Has(form, "dbname", "hamdb.txt") &&
                Has(form, "action", "searchdbdisplay") && Has(form, "wordmatch-keywords", "yes") &&
                Has(form, "keywords")) {
                return pages::Database(form.at("keywords"));
            }
            break;
        case Endpoint::Alias:
            if (Has(form, "callsign")) return pages::Alias(form.at("callsign"));
            break;
        case Endpoint::Callbook:
            // Unlike the other scripts, a callbook request without its key does not end in the 404
            // below: the lookup is done with an empty call sign.
            return pages::Callbook(Has(form, "call") ? form.at("call") : std::string());
        case Endpoint::PhoneDirectory:
            if (Has(form, "iname") && Has(form, "initials") && Has(form, "city") && Has(form, "street") &&
                Has(form, "region", "0")) {
                return pages::PhoneDirectory(form.at("iname"), form.at("city"), form.at("street"));
            }
            break;
        case Endpoint::News:
            return pages::News(files.news);
        case Endpoint::Update:
            return pages::UpdateDescription(files.update, host);
        case Endpoint::Download:
            return pages::Download(path);
        case Endpoint::Home:
            return pages::Home(host);
        case Endpoint::Unknown:
            break;
    }
    return pages::NotFound();
}

// Control characters would break the one-line log.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // The cast matters where char is signed: a byte such as 0xE9 would be negative there,
        // count as below 0x20 and turn into "?". With it, bytes from 0x80 up pass unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

}  // namespace

std::string SourceName(Source source) {
    switch (source) {
        case Source::Ezat:
            return "ezat";
        case Source::Kadolt:
            return "kadolt";
        case Source::Satalias:
            return "satalias";
        case Source::Veron:
            return "veron";
        case Source::Telefoongids:
            return "telefoongids";
        case Source::Mervik:
            return "mervik";
        case Source::Vrza:
            return "vrza";
        case Source::Other:
            break;
    }
    return "-";
}

// The inverse of SourceName, found by trying each source in turn. The loop ends before Other, so
// "-" gives nullopt and an unknown path cannot be chosen by name.
std::optional<Source> SourceFromName(const std::string& name) {
    for (std::size_t i = 0; i + 1 < kSourceCount; ++i) {
        const auto source = static_cast<Source>(i);
        if (SourceName(source) == name) return source;
    }
    return std::nullopt;
}

std::string FaultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::EmptyBody:
            return "empty";
        case Fault::CloseWithoutAnswer:
            return "close";
        case Fault::SlowAnswer:
            return "slow";
        case Fault::NotFound404:
            return "404";
        case Fault::ServerError500:
            return "500";
    }
    return "none";
}

// Tries the listed faults against FaultName, so a new fault needs an entry in this list as well as
// a case there; otherwise its name is not recognised.
std::optional<Fault> FaultFromName(const std::string& name) {
    for (const Fault fault : {Fault::None, Fault::EmptyBody, Fault::CloseWithoutAnswer, Fault::SlowAnswer,
                              Fault::NotFound404, Fault::ServerError500}) {
        if (FaultName(fault) == name) return fault;
    }
    return std::nullopt;
}

struct SourcesSimulator::State {
    mutable std::mutex mutex;  // guards everything below up to the log
    // Used with mutex and notified by stop(), so that a handler in a delay or between two pieces
    // of a download wakes at once.
    std::condition_variable wake;
    bool stopping = false;
    // One fault per source, indexed by IndexOf, and so shared by all paths of that source. The
    // entry for Other cannot be changed, because setFault refuses it.
    std::array<Fault, kSourceCount> faults{};
    int slowAnswerDelayMs = 3000;
    int answerDelayMs = 0;
    bool closeAfterEachRequest = false;
    MakerFiles makerFiles;
    int downloadDurationMs = 0;
    bool keepRequests = false;
    std::vector<Request> requests;
    int port = 0;

    // Separate from mutex, so that a log function that is slow holds up other log lines but not
    // the settings. It is held during the call, which keeps lines whole and in sequence.
    std::mutex logMutex;
    std::function<void(const std::string&)> log;

    // Set only while the simulator runs; start() and stop() use it as the sign of that. Neither
    // takes a lock for it or for the thread, so the two must not be called at the same time.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Lets start() stop waiting when the listening thread ends before its accept loop was ever
    // seen running.
    std::atomic<bool> listening{false};

    void handle(const httplib::Request& req, httplib::Response& res);
    void sendPaced(const pages::Page& page, int durationMs, httplib::Response& res);
};

// Sends the page in twenty pieces spread over durationMs, its length
// announced in the headers. Stopping the server ends it at once.
void SourcesSimulator::State::sendPaced(const pages::Page& page, int durationMs, httplib::Response& res) {
    constexpr std::size_t kPieces = 20;
    // The library calls the provider after handle() has returned, when the page is gone, so the
    // body is copied into shared storage that the lambda keeps alive.
    const auto body = std::make_shared<const std::string>(page.body);
    // Rounded up, so that twenty pieces always suffice: 1000 bytes over 2000 ms go out as 20
    // pieces of 50 bytes, each after a pause of 100 ms. A body of 50 bytes gives pieces of 3 and
    // needs only 17. The pause is rounded down, so a duration under 20 ms gives no pause at all.
    const std::size_t pieceSize = std::max<std::size_t>(1, (body->size() + kPieces - 1) / kPieces);
    const auto pause = std::chrono::milliseconds(durationMs / static_cast<int>(kPieces));
    res.status = page.status;
    res.set_content_provider(
        body->size(), page.contentType,
        [this, body, pieceSize, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            {
                std::unique_lock lock(mutex);
                // The wait comes before each piece, the first included. Returning false makes the
                // library break off the transfer, so the client gets fewer bytes than the headers
                // announced.
                if (wake.wait_for(lock, pause, [this] { return stopping; })) return false;
            }
            return sink.write(body->data() + offset, std::min(length, pieceSize));
        });
}

void SourcesSimulator::State::handle(const httplib::Request& req, httplib::Response& res) {
    // Path and query are cut from the raw target, because the library's own path is already
    // decoded while routing and the kept requests need the text as received. For "/a?b=1" the path
    // is "/a" and the query "b=1"; without a "?" the whole target is the path.
    const auto mark = req.target.find('?');
    Request request;
    request.method = req.method;
    request.path = req.target.substr(0, mark);
    request.query = mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
    request.body = req.body;
    request.userAgent = req.get_header_value("User-Agent");
    const Route route = RouteFor(request.method, request.path);
    request.source = route.source;

    Fault fault;
    int delayMs;
    std::string host;
    MakerFiles files;
    int durationMs;
    {
        std::unique_lock lock(mutex);
        // Recorded on arrival, before any delay or fault, so a request that is dropped without an
        // answer is in the list too.
        if (keepRequests) requests.push_back(request);
        if (answerDelayMs > 0) {
            // The wait releases the mutex, so other requests and the setters go on meanwhile. This
            // delay applies to every source and comes on top of a slow fault: 200 ms here and 3000
            // ms there make 3200 ms.
            wake.wait_for(lock, std::chrono::milliseconds(answerDelayMs), [this] { return stopping; });
        }
        // The settings are read after the delay and copied under one lock. A change made during
        // the delay still counts for this request, a later one does not, and the page can be built
        // without holding the mutex.
        fault = faults[IndexOf(route.source)];
        delayMs = slowAnswerDelayMs;
        host = "127.0.0.1:" + std::to_string(port);
        files = makerFiles;
        durationMs = downloadDurationMs;
    }
    const auto normalAnswer = [&] {
        return Answer(route.endpoint, request.path, request.query, request.body, host, files);
    };

    const auto writeLog = [&](const std::string& status, const std::string& note) {
        // A POST is logged with its path and body, leaving out any query; other methods with the
        // full target. A plain home page request gives "GET vrza / 200".
        const std::string what = request.method == "POST" ? request.path + " " + request.body : req.target;
        const std::string line =
            Printable(request.method + " " + SourceName(route.source) + " " + what) + " " + status + note;
        // The handler does not hold the state mutex here, so the log function may ask for the
        // port, for instance. It must not call setLog, which would wait for this same lock.
        std::lock_guard lock(logMutex);
        if (log) log(line);
    };

    std::string status;
    std::string note;
    const auto send = [&](const pages::Page& page) {
        res.status = page.status;
        res.set_content(page.body, page.contentType.c_str());
        status = std::to_string(page.status);
    };
    switch (fault) {
        case Fault::None:
            // Pacing applies only to a download without a fault; under the slow fault a download
            // is sent in one go after its wait.
            if (route.endpoint == Endpoint::Download && durationMs > 0) {
                const pages::Page page = normalAnswer();
                sendPaced(page, durationMs, res);
                status = std::to_string(page.status);
                note = " (in stukken over " + std::to_string(durationMs) + " ms)";
            } else {
                send(normalAnswer());
            }
            break;
        case Fault::EmptyBody:
            send(pages::Page{200, "text/html; charset=windows-1252", ""});
            note = " (storing: leeg antwoord)";
            break;
        case Fault::CloseWithoutAnswer:
            // Logged before the drop: the client goes on the moment it sees
            // the connection end, and its next request must not be logged
            // first.
            writeLog("-", " (storing: verbinding verbroken zonder antwoord)");
            BoundedServer::dropCurrentConnection();
            // Returns past the writeLog at the end, as this request has already been logged.
            return;
        case Fault::SlowAnswer: {
            // Uses the delay copied earlier, so changing it now does not affect this wait. A stop
            // ends the wait early, and the mutex is released before the page is built and logged.
            std::unique_lock lock(mutex);
            wake.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopping; });
            lock.unlock();
            send(normalAnswer());
            note = " (storing: traag, " + std::to_string(delayMs) + " ms)";
            break;
        }
        case Fault::NotFound404:
            send(pages::NotFound());
            note = " (storing: 404)";
            break;
        case Fault::ServerError500:
            send(pages::ServerError());
            note = " (storing: 500)";
            break;
    }

    writeLog(status, note);
}

SourcesSimulator::SourcesSimulator() : state_(std::make_unique<State>()) {}

SourcesSimulator::~SourcesSimulator() { stop(); }

// Port 0 asks the system for a free port; the return value is the port actually bound. It returns
// only when the server is accepting or its thread has ended.
int SourcesSimulator::start(int port) {
    if (port < 0 || port > 65535) throw std::invalid_argument("Ongeldige poort: " + std::to_string(port) + ".");
    if (state_->server) throw std::logic_error("De bronnensimulator draait al.");

    // Connections stay open for as many requests as a client sends, or for
    // one each.
    bool closeAfterEachRequest;
    {
        std::lock_guard lock(state_->mutex);
        // Read once here, so a change by setCloseAfterEachRequest while the server runs takes
        // effect at the next start.
        closeAfterEachRequest = state_->closeAfterEachRequest;
    }
    auto server = std::make_unique<BoundedServer>(ServerBounds{
        .connections = kMaxConnections,
        .requestBytes = kMaxRequestBytes,
        .requestsPerConnection = closeAfterEachRequest ? 1 : std::numeric_limits<std::size_t>::max(),
    });
    State* state = state_.get();
    const auto handler = [state](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    // The library's default also sets SO_REUSEPORT, with which a second
    // server could bind a port that is in use and share its connections;
    // a port that is taken must be reported instead.
    server->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    int bound = 0;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (server->bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    // The new server is still a local here, so a failed bind leaves the state without a server and
    // start() can be tried again.
    if (bound <= 0) {
        throw std::runtime_error("Kan niet luisteren op 127.0.0.1:" + std::to_string(port) + ".");
    }

    {
        std::lock_guard lock(state_->mutex);
        // Clears the flag left by an earlier stop(), without which all delays would end at once
        // and paced downloads would break off. This and the port are set before the thread exists,
        // so the first handler already sees them.
        state_->stopping = false;
        state_->port = bound;
    }
    // Must be true before the thread starts, or the loop below could give up too soon; set after
    // it, it could overwrite the false of a thread that has already ended.
    state_->listening = true;
    httplib::Server* raw = server.get();
    state_->server = std::move(server);
    state_->thread = std::thread([state, raw] {
        raw->listen_after_bind();
        state->listening = false;
    });
    // The server can only be stopped once its accept loop runs.
    while (!raw->is_running() && state_->listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

// Does nothing when no server runs, so the destructor can call it in any case. The flag is set and
// the waiters woken before the join, since a handler still in a delay would hold up the end of the
// thread. The server is destroyed only after the join, because the thread uses it through a raw
// pointer.
void SourcesSimulator::stop() {
    if (!state_->server) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->server->stop();
    state_->thread.join();
    state_->server.reset();
    std::lock_guard lock(state_->mutex);
    state_->port = 0;
}

int SourcesSimulator::port() const {
    std::lock_guard lock(state_->mutex);
    return state_->port;
}

// Gives port 0 when the simulator is not running. It takes the state mutex through port(), so it
// must not be called with that mutex held.
std::string SourcesSimulator::host() const { return "127.0.0.1:" + std::to_string(port()); }

void SourcesSimulator::setFault(Source source, Fault fault) {
    if (source == Source::Other) throw std::invalid_argument("Een onbekend pad krijgt geen storing.");
    std::lock_guard lock(state_->mutex);
    state_->faults[IndexOf(source)] = fault;
}

Fault SourcesSimulator::fault(Source source) const {
    std::lock_guard lock(state_->mutex);
    return state_->faults[IndexOf(source)];
}

void SourcesSimulator::setSlowAnswerDelayMs(int milliseconds) {
    if (milliseconds < 0) throw std::invalid_argument("Een wachttijd kan niet negatief zijn.");
    std::lock_guard lock(state_->mutex);
    state_->slowAnswerDelayMs = milliseconds;
}

void SourcesSimulator::setAnswerDelayMs(int milliseconds) {
    if (milliseconds < 0) throw std::invalid_argument("Een wachttijd kan niet negatief zijn.");
    std::lock_guard lock(state_->mutex);
    state_->answerDelayMs = milliseconds;
}

void SourcesSimulator::setCloseAfterEachRequest(bool close) {
    std::lock_guard lock(state_->mutex);
    state_->closeAfterEachRequest = close;
}

void SourcesSimulator::setUpdateDescription(const std::string& name) {
    // The page is built only for its check and thrown away; an exception leaves the old name in
    // force. This has to come before the lock, because host() takes the same mutex.
    pages::UpdateDescription(name, host());  // refuses an unknown name
    std::lock_guard lock(state_->mutex);
    state_->makerFiles.update = name;
}

void SourcesSimulator::setNews(const std::string& name) {
    pages::News(name);  // refuses an unknown name
    std::lock_guard lock(state_->mutex);
    state_->makerFiles.news = name;
}

// With 0, the initial value, a download is sent whole; above 0 it is paced by sendPaced.
void SourcesSimulator::setDownloadDurationMs(int milliseconds) {
    if (milliseconds < 0) throw std::invalid_argument("Een duur kan niet negatief zijn.");
    std::lock_guard lock(state_->mutex);
    state_->downloadDurationMs = milliseconds;
}

void SourcesSimulator::setKeepRequests(bool keep) {
    std::lock_guard lock(state_->mutex);
    state_->keepRequests = keep;
    // Switching off discards the list; switching on when it was already on keeps what is there.
    if (!keep) state_->requests.clear();
}

std::vector<Request> SourcesSimulator::requests() const {
    std::lock_guard lock(state_->mutex);
    // Throws instead of returning an empty list, so that "nothing asked" cannot be confused with
    // "not recorded". The result is a copy and does not grow with later requests.
    if (!state_->keepRequests) throw std::logic_error("De bronnensimulator houdt geen verzoeken bij.");
    return state_->requests;
}

void SourcesSimulator::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

// Waits for a log call in progress, so once this returns the previous function is no longer
// called. An empty function turns logging off.
void SourcesSimulator::setLog(std::function<void(const std::string& line)> log) {
    std::lock_guard lock(state_->logMutex);
    state_->log = std::move(log);
}

std::string SourcesSimulator::sitesIni(int timeoutSeconds) const {
    if (timeoutSeconds < 1 || timeoutSeconds > 3600) {
        throw std::invalid_argument("De time-out moet 1 tot 3600 seconden zijn.");
    }
    // The port is read once and the host text built from it, so a stop() after the check cannot
    // put port 0 in the text.
    const int p = port();
    if (p == 0) throw std::logic_error("De bronnensimulator draait niet.");
    const std::string h = "127.0.0.1:" + std::to_string(p);
    std::string ini = "; Korvex tegen de bronnensimulator op " + h + "\n[SITES]\n";
    for (const char* key : {"EZAT", "KADOLT", "SATALIAS", "VERON", "TELEFOONGIDS", "VRZA", "MERVIK"}) {
        ini += std::string(key) + "=" + h + "\n";
    }
    ini += "[TRANSFER]\nTIMEOUT=" + std::to_string(timeoutSeconds) + "\n";
    return ini;
}

}  // namespace korvex::simulator
