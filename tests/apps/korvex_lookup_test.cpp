// korvex-lookup end to end: the built tool run as a child process against
// the sources simulator on 127.0.0.1, its output parsed back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/windows1252.hpp"
#include "engine/captions.hpp"
#include "engine/version.hpp"
#include "files/unique_fd.hpp"
#include "follow/logged_datagrams.hpp"
#include "logbook/adif.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tools/follow-sender/sender.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

extern char** environ;

namespace korvex::simulator {
void PrintTo(const CallSignInfo& info, std::ostream* os) { *os << '"' << info.callSign << '"'; }
}  // namespace korvex::simulator

namespace {

namespace fs = std::filesystem;
using korvex::Windows1252ToUtf8;
using korvex::simulator::CallSignInfo;
using korvex::simulator::Fault;
using korvex::simulator::Source;
using korvex::simulator::SourcesSimulator;
using nlohmann::json;

// No wait here measures anything: a child that stays silent this long has
// hung, and the test fails instead of hanging with it.
constexpr auto kHung = std::chrono::seconds(30);

// A pseudo-terminal for the tool's standard error (and output). The test
// keeps the terminal side open too, so that nothing written is lost when
// the tool ends.
class Terminal {
public:
    Terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        path_ = ptsname(master_);
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ready() const { return slave_ >= 0; }
    const std::string& path() const { return path_; }
    int fd() const { return master_; }

    // Takes in whatever has been written to the terminal so far.
    void drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(master_, buffer, sizeof buffer)) > 0) written_.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string& written() const { return written_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::string written_;
};

// What a terminal shows of the bytes written to it: CR goes back to the
// start of the line, ESC [ K erases from there to its end, LF starts the
// next line, any other byte is written over what stands there.
std::vector<std::string> Screen(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string& line = lines.back();
        if (bytes[i] == '\r') {
            column = 0;
        } else if (bytes[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
            line.resize(std::min(column, line.size()));
            i += 2;
        } else {
            if (column < line.size()) {
                line[column] = bytes[i];
            } else {
                line.push_back(bytes[i]);
            }
            ++column;
        }
    }
    return lines;
}

struct Streams {
    Terminal* terminal = nullptr;   // standard error goes there when set
    bool outputOnTerminal = false;  // and standard output too
    const char* output = nullptr;   // standard output to this file when set
    const char* input = nullptr;    // standard input from this file (or directory) when set
};

// The tool as a child process, with standard input, output and error on
// pipes (or on a terminal).
class Tool {
public:
    struct Ended {
        int status = -1;  // the exit status; -1 when killed or hung
        std::string out;
        std::string err;
    };

    Tool(const std::string& executable, const std::vector<std::string>& arguments, Streams streams = {})
        : terminal_(streams.terminal) {
        signal(SIGPIPE, SIG_IGN);  // writing to a tool that has ended fails instead
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (streams.input != nullptr) {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.input, O_RDONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        }
        if (streams.output != nullptr) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.output, O_WRONLY, 0);
        } else if (terminal_ && streams.outputOnTerminal) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, terminal_->path().c_str(), O_RDWR | O_NOCTTY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        }
        if (terminal_) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal_->path().c_str(), O_RDWR | O_NOCTTY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        }
        std::vector<std::string> args = arguments;
        args.insert(args.begin(), executable);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The signals that the tests send reach it with their default
        // action, whatever this process inherited (SIGHUP ignored under
        // nohup).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, number);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Tool() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {in_, out_, err_}) {
            if (fd >= 0) close(fd);
        }
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void sendSignal(int number) {
        if (pid_ > 0) kill(pid_, number);
    }

    void write(const std::string& text) {
        if (in_ < 0 || text.empty()) return;
        EXPECT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // The next line of standard output, without its LF; "" when the output
    // ends first or stays silent too long.
    std::string readLine() {
        const auto deadline = std::chrono::steady_clock::now() + kHung;
        while (true) {
            const auto newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count())) <=
                0) {
                return "";
            }
            char buffer[4096];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return "";
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Closes standard input, reads both output streams to their end and
    // waits for the tool to exit.
    Ended finish() {
        closeInput();
        Ended ended;
        ended.out = std::exchange(pending_, std::string());
        const auto deadline = std::chrono::steady_clock::now() + kHung;
        bool outOpen = true, errOpen = true, running = pid_ > 0;
        while ((outOpen || errOpen || running) && std::chrono::steady_clock::now() < deadline) {
            pollfd p[3] = {{outOpen ? out_ : -1, POLLIN, 0},
                           {errOpen ? err_ : -1, POLLIN, 0},
                           {terminal_ ? terminal_->fd() : -1, POLLIN, 0}};
            poll(p, 3, 50);
            char buffer[4096];
            for (int i = 0; i < 2; ++i) {
                if (p[i].fd < 0 || p[i].revents == 0) continue;
                const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? ended.out : ended.err).append(buffer, static_cast<std::size_t>(n));
                } else {
                    (i == 0 ? outOpen : errOpen) = false;
                }
            }
            if (terminal_) terminal_->drain();
            int status = 0;
            if (running && waitpid(pid_, &status, WNOHANG) == pid_) {
                running = false;
                pid_ = -1;
                ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        if (terminal_) terminal_->drain();
        return ended;
    }

private:
    Terminal* terminal_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string pending_;
};

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each line of the output parsed as JSON; a line that does not parse, or
// output that does not end in a line end, fails the test.
std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> records;
    if (out.empty()) return records;
    EXPECT_EQ(out.back(), '\n') << out;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        json record = json::parse(line, nullptr, false);
        EXPECT_FALSE(record.is_discarded()) << "not JSON: " << line;
        EXPECT_TRUE(record.is_object()) << line;
        records.push_back(std::move(record));
        start = end + 1;
    }
    return records;
}

// A text value of a record, or a mark that it is absent or not a text.
std::string Str(const json& record, const char* key) {
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : "<geen tekst>";
}

std::vector<std::string> MessagesOf(const json& record) {
    std::vector<std::string> texts;
    if (!record.contains("berichten") || !record["berichten"].is_array()) return {"<geen lijst>"};
    for (const auto& b : record["berichten"]) texts.push_back(b.is_string() ? b.get<std::string>() : "<geen tekst>");
    return texts;
}

namespace adif = korvex::logbook::adif;

// The output read back by the tool's own reader; every record readable.
std::vector<adif::Record> ReadAdif(const std::string& text, std::vector<adif::Field>* header = nullptr) {
    std::istringstream in(text);
    adif::Reader reader(in);
    std::vector<adif::Record> records;
    adif::Record record;
    while (reader.next(record)) {
        EXPECT_EQ(record.error, "") << "record " << record.number;
        records.push_back(record);
    }
    if (header != nullptr) *header = reader.header();
    return records;
}

const std::vector<std::string> kJsonKeys = {"invoer",
                                            "HuidigeRoepnaam",
                                            "txtZoekRoepnaam",
                                            "lblRoepnaam2",
                                            "lblMachtiging2",
                                            "lblBeginMachtiging2",
                                            "lblEindeMachtiging2",
                                            "lblVoornaam2",
                                            "lblEmail2",
                                            "lblHomepage2",
                                            "lblAX252",
                                            "lblNaam2",
                                            "lblAdres2",
                                            "lblWoonplaats2",
                                            "lblLand2",
                                            "lblRegio2",
                                            "lblTelefoon2",
                                            "lblTelefoon2Kleur",
                                            "Frame1",
                                            "Frame2",
                                            "Frame3",
                                            "lblVoortgang",
                                            "Text1",
                                            "berichten",
                                            "zoekend"};

// The fields of the simulator's table, by the record's key.
const std::pair<const char*, std::string CallSignInfo::*> kWindowFields[] = {
    {"lblRoepnaam2", &CallSignInfo::lblRoepnaam2},
    {"lblMachtiging2", &CallSignInfo::lblMachtiging2},
    {"lblBeginMachtiging2", &CallSignInfo::lblBeginMachtiging2},
    {"lblEindeMachtiging2", &CallSignInfo::lblEindeMachtiging2},
    {"lblVoornaam2", &CallSignInfo::lblVoornaam2},
    {"lblEmail2", &CallSignInfo::lblEmail2},
    {"lblHomepage2", &CallSignInfo::lblHomepage2},
    {"lblAX252", &CallSignInfo::lblAX252},
    {"lblNaam2", &CallSignInfo::lblNaam2},
    {"lblAdres2", &CallSignInfo::lblAdres2},
    {"lblWoonplaats2", &CallSignInfo::lblWoonplaats2},
    {"lblLand2", &CallSignInfo::lblLand2},
    {"lblRegio2", &CallSignInfo::lblRegio2},
    {"lblTelefoon2", &CallSignInfo::lblTelefoon2},
    {"Frame1", &CallSignInfo::Frame1},
    {"Frame2", &CallSignInfo::Frame2},
    {"Frame3", &CallSignInfo::Frame3},
    {"lblVoortgang", &CallSignInfo::lblVoortgang},
    {"txtZoekRoepnaam", &CallSignInfo::txtZoekRoepnaam},
};

// The window as the simulator's table describes it.
CallSignInfo AsShown(const std::string& callSign) {
    const CallSignInfo* info = korvex::simulator::FindCallSign(callSign);
    if (info == nullptr) {
        ADD_FAILURE() << "no built-in call sign " << callSign;
        return {};
    }
    return *info;
}

// The record shows what the window shows at the end of the search. The
// colour of the telephone field stays the window's default until a phone
// lookup sets it, so it is only known beforehand in a fresh window or where
// the search shows a telephone text.
void ExpectShows(const json& record, const CallSignInfo& shown, bool freshWindow) {
    for (const auto& [key, field] : kWindowFields) {
        EXPECT_EQ(Str(record, key), Windows1252ToUtf8(shown.*field)) << key << " of " << shown.callSign;
    }
    if (shown.lblTelefoon2Red) {
        EXPECT_EQ(Str(record, "lblTelefoon2Kleur"), "rood") << shown.callSign;
    } else if (!shown.lblTelefoon2.empty()) {
        EXPECT_EQ(Str(record, "lblTelefoon2Kleur"), "zwart") << shown.callSign;
    } else if (freshWindow) {
        EXPECT_EQ(Str(record, "lblTelefoon2Kleur"), "standaard") << shown.callSign;
    }
    // The call sign last searched is the one the licence panel shows.
    EXPECT_EQ(Str(record, "HuidigeRoepnaam"), Str(record, "lblRoepnaam2")) << shown.callSign;
    EXPECT_EQ(MessagesOf(record), std::vector<std::string>{}) << shown.callSign;
    EXPECT_EQ(record.value("zoekend", true), false) << shown.callSign;
}

// The values of one key in the requests made to a source, as sent
// (percent-encoded): from the query, or from the body of a POST.
std::vector<std::string> Asked(const SourcesSimulator& simulator, Source source, const std::string& key) {
    std::vector<std::string> values;
    for (const auto& request : simulator.requests()) {
        if (request.source != source) continue;
        const std::string form = "&" + (request.method == "POST" ? request.body : request.query) + "&";
        const auto at = form.find("&" + key + "=");
        if (at == std::string::npos) continue;
        const auto begin = at + key.size() + 2;
        values.push_back(form.substr(begin, form.find('&', begin) - begin));
    }
    return values;
}

using Strings = std::vector<std::string>;

class LookupTool : public ::testing::Test {
protected:
    void SetUp() override {
        simulator.setKeepRequests(true);
        simulator.start(0);
        char pattern[] = "/tmp/korvex-lookup-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        sitesFile = dir / "sites.ini";
        WriteFile(sitesFile, simulator.sitesIni(2));
    }
    void TearDown() override {
        simulator.stop();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The arguments with the simulator's sites file before them, and no
    // pause between searches unless the arguments ask for one.
    Strings withSites(const Strings& arguments) const {
        Strings args = {"--sites", sitesFile.string(), "--pause", "0"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        return args;
    }

    // One run of the tool against the simulator, standard input given at once.
    Tool::Ended run(const Strings& arguments, const std::string& input = "") {
        Tool tool(KORVEX_LOOKUP_EXE, withSites(arguments));
        EXPECT_TRUE(tool.started());
        tool.write(input);
        return tool.finish();
    }

    // A JSON run that ends normally and quietly; its records.
    std::vector<json> jsonRecords(const Strings& arguments, const std::string& input = "") {
        Strings args = {"--format", "json"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const Tool::Ended ended = run(args, input);
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.err, "");
        return JsonLines(ended.out);
    }

    // Fills the logbook (PA3XYZ first) with four seconds between the
    // searches that ask, and half a second after its first contact is
    // written (as soon as that search has ended) makes a request of the
    // test's own, the VRZA home page: the simulator's log then tells what
    // the pause held back.
    void runWithARequestInThePause(const fs::path& logbook) {
        Tool tool(KORVEX_LOOKUP_EXE, withSites({"--pause", "4", "--adif", logbook.string(), "--format", "adif"}));
        ASSERT_TRUE(tool.started());
        std::string written, line;
        do {
            line = tool.readLine();
            written += line + "\n";
        } while (!line.empty() && line.find("<EOR>") == std::string::npos);
        ASSERT_NE(written.find("<CALL:6>PA3XYZ"), std::string::npos) << written;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        httplib::Client client("127.0.0.1", simulator.port());
        ASSERT_TRUE(client.Get("/"));
        EXPECT_EQ(tool.finish().status, 0);
    }

    // The record of a single call sign.
    json jsonRecord(const Strings& arguments) {
        const auto all = jsonRecords(arguments);
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? json::object() : all.front();
    }

    SourcesSimulator simulator;
    fs::path dir;
    fs::path sitesFile;
};

// ---------------------------------------------------------------------------
// The JSON record.

TEST_F(LookupTool, JsonRecordOfAFullSearchHasExactlyTheContractsKeysAndTheWindowsValues) {
    const Tool::Ended ended = run({"--format", "json", "PA3XYZ"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    ASSERT_FALSE(ended.out.empty());
    EXPECT_EQ(std::count(ended.out.begin(), ended.out.end(), '\n'), 1) << "one line";
    const auto records = JsonLines(ended.out);
    ASSERT_EQ(records.size(), 1u);
    const json& r = records[0];

    std::set<std::string> keys;
    for (const auto& item : r.items()) keys.insert(item.key());
    EXPECT_EQ(keys, std::set<std::string>(kJsonKeys.begin(), kJsonKeys.end()));
    for (const auto& key : kJsonKeys) {
        if (key == "berichten" || key == "zoekend") continue;
        EXPECT_TRUE(r[key].is_string()) << key;
    }
    EXPECT_TRUE(r["berichten"].is_array());
    EXPECT_TRUE(r["zoekend"].is_boolean());

    ExpectShows(r, AsShown("PA3XYZ"), true);
    EXPECT_EQ(Str(r, "invoer"), "PA3XYZ");
    EXPECT_EQ(Str(r, "HuidigeRoepnaam"), "PA3XYZ");
    EXPECT_EQ(Str(r, "lblTelefoon2Kleur"), "zwart");
    EXPECT_EQ(r["berichten"], json::array());
    EXPECT_EQ(r["zoekend"], false);

    // Text1 holds the callbook's answer as it came, converted to UTF-8.
    httplib::Client client("127.0.0.1", simulator.port());
    const auto page = client.Post("/cgi-bin/clbk.cgi", "call=PA3XYZ", "application/x-www-form-urlencoded");
    ASSERT_TRUE(page);
    EXPECT_EQ(Str(r, "Text1"), Windows1252ToUtf8(page->body));
}

// Every built-in call sign, typed into a fresh window.
class BuiltInCallSign : public LookupTool, public ::testing::WithParamInterface<CallSignInfo> {};

TEST_P(BuiltInCallSign, EndsShowingWhatTheWindowShows) {
    const CallSignInfo& info = GetParam();
    const json r = jsonRecord({info.callSign});
    EXPECT_EQ(Str(r, "invoer"), Windows1252ToUtf8(info.callSign));
    if (info.cycle) {
        // How a cycle ends is the program's own: it must end.
        EXPECT_EQ(r.value("zoekend", true), false);
        EXPECT_EQ(Str(r, "lblVoortgang"), "Zoeken gereed");
        EXPECT_EQ(MessagesOf(r), Strings{});
    } else {
        ExpectShows(r, AsShown(info.callSign), true);
    }
}

std::string CallSignTestName(const ::testing::TestParamInfo<CallSignInfo>& info) {
    std::string name = info.param.callSign;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Simulator, BuiltInCallSign, ::testing::ValuesIn(korvex::simulator::CallSigns()),
                         CallSignTestName);

// A whole logbook in one run: every built-in call sign in turn, each typed
// into the window the one before left, and one more full search after the
// cycles. Each search shows its own record.
TEST_F(LookupTool, OneRunSearchesEveryBuiltInCallSignInTurn) {
    Strings callSigns;
    for (const auto& info : korvex::simulator::CallSigns()) callSigns.push_back(info.callSign);
    callSigns.push_back("PA3XYZ");
    const auto records = jsonRecords(callSigns);
    ASSERT_EQ(records.size(), callSigns.size());
    for (std::size_t i = 0; i < callSigns.size(); ++i) {
        SCOPED_TRACE(callSigns[i]);
        EXPECT_EQ(Str(records[i], "invoer"), callSigns[i]);
        const CallSignInfo shown = AsShown(callSigns[i]);
        if (shown.cycle) {
            EXPECT_EQ(records[i].value("zoekend", true), false);
        } else {
            ExpectShows(records[i], shown, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Typed and pasted input.

struct EntryCase {
    const char* name;
    bool paste;
    std::string argument;
    Strings berichten;            // the message boxes shown
    std::string huidigeRoepnaam;  // HuidigeRoepnaam at the end
    std::string frame1;           // the licence panel's caption
    std::string naam;             // lblNaam2: "" unless the callbook answered
    Strings registryAsked;        // the call signs asked of the registry, as sent
    std::string searched = "";    // the call sign named on standard error, when the box cut the argument
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class Entry : public LookupTool, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(Entry, IsSearchedAsTheSearchBoxTakesIt) {
    const EntryCase& c = GetParam();
    Strings args;
    if (c.paste) args.push_back("--paste");
    args.insert(args.end(), {"--format", "json", "--", c.argument});
    const Tool::Ended ended = run(args);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, c.searched.empty() ? ""
                                            : "korvex-lookup: " + c.argument +
                                                  " heeft meer dan zes tekens; gezocht: " + c.searched + "\n");
    const auto records = JsonLines(ended.out);
    ASSERT_EQ(records.size(), 1u);
    const json& r = records.front();
    EXPECT_EQ(Str(r, "invoer"), c.argument);
    EXPECT_EQ(MessagesOf(r), c.berichten);
    EXPECT_EQ(Str(r, "HuidigeRoepnaam"), c.huidigeRoepnaam);
    EXPECT_EQ(Str(r, "lblRoepnaam2"), c.huidigeRoepnaam);
    EXPECT_EQ(Str(r, "Frame1"), c.frame1);
    EXPECT_EQ(Str(r, "lblNaam2"), c.naam);
    EXPECT_EQ(Str(r, "txtZoekRoepnaam"), "");
    EXPECT_EQ(r.value("zoekend", true), false);
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), c.registryAsked);
}

const char* const kNoP = "Een roepnaam begint met een P.";
const char* const kNoDigit = "Geen cijfer op derde plek";
const char* const kNotRegistered = "Roepnaam komt niet voor bij EZ/AT.";

INSTANTIATE_TEST_SUITE_P(
    Cases, Entry,
    ::testing::Values(
        // Typed: upper-cased, the sixth character starts the search.
        EntryCase{"typed_lower_case_is_upper_cased", false, "pa3xyz", {}, "PA3XYZ", "", "J.W. de Vries", {"PA3XYZ"}},
        // The sixth character may be a blank: "PA8NU " is known only so.
        EntryCase{"typed_sixth_character_blank", false, "pa8nu ", {}, "PA8NU ", "", "K. Visser", {"PA8NU%20"}},
        // Five characters: Enter is pressed.
        EntryCase{"typed_five_characters_get_enter", false, "PA8NU", {}, "PA8NU", kNotRegistered, "", {"PA8NU"}},
        // The box takes six characters; what was searched is said.
        EntryCase{"typed_seventh_character_not_taken",
                  false,
                  "PA3XYZQ",
                  {},
                  "PA3XYZ",
                  "",
                  "J.W. de Vries",
                  {"PA3XYZ"},
                  "PA3XYZ"},
        EntryCase{
            "typed_longer_in_lower_case", false, "pa3xyz/p", {}, "PA3XYZ", "", "J.W. de Vries", {"PA3XYZ"}, "PA3XYZ"},
        // A search that ends at once (not registered) has an enabled box
        // again: a seventh key typed there would clear its record.
        EntryCase{"typed_longer_after_a_search_that_ended_at_once",
                  false,
                  "PA0NIEXY",
                  {},
                  "PA0NIE",
                  kNotRegistered,
                  "",
                  {"PA0NIE"},
                  "PA0NIE"},
        // Refused at the sixth character: the message once, no Enter after it
        // (which would add "Een roepnaam begint met een P." for the emptied box).
        EntryCase{"typed_refused_at_the_sixth_character", false, "PAXABC", {kNoDigit}, "", "", "", {}},
        EntryCase{"typed_refused_first_character", false, "QA3XYZ", {kNoP}, "", "", "", {}},
        // Refused with Enter.
        EntryCase{"typed_two_characters", false, "PA", {kNoDigit}, "", "", "", {}},
        EntryCase{"typed_nothing", false, "", {kNoP}, "", "", "", {}},
        // Pasted: not upper-cased, so refused.
        EntryCase{"pasted_lower_case_is_refused", true, "pa3xyz", {kNoP}, "", "", "", {}},
        // Six pasted characters start the search; no Enter follows.
        EntryCase{"pasted_six_characters", true, "PA3XYZ", {}, "PA3XYZ", "", "J.W. de Vries", {"PA3XYZ"}},
        // A longer paste is cut to six characters.
        EntryCase{"pasted_longer_is_cut_to_six",
                  true,
                  "PA3XYZ-EXTRA",
                  {},
                  "PA3XYZ",
                  "",
                  "J.W. de Vries",
                  {"PA3XYZ"},
                  "PA3XYZ"},
        // Five pasted characters get Enter.
        EntryCase{"pasted_five_characters_get_enter", true, "PA8NU", {}, "PA8NU", kNotRegistered, "", {"PA8NU"}},
        EntryCase{"pasted_refused_third_character", true, "PAXABC", {kNoDigit}, "", "", "", {}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What carries over from one call sign to the next.

TEST_F(LookupTool, TypedCallSignStartsFromClearedFields) {
    const auto records = jsonRecords({"PA3XYZ", "PA0NIE"});
    ASSERT_EQ(records.size(), 2u);
    const json& r = records[1];
    // The first key in the empty box cleared PA3XYZ's record.
    ExpectShows(r, AsShown("PA0NIE"), false);
    EXPECT_EQ(Str(r, "HuidigeRoepnaam"), "PA0NIE");
    // The colour and the callbook's raw answer are not cleared.
    EXPECT_EQ(Str(r, "lblTelefoon2Kleur"), "zwart");
    EXPECT_EQ(Str(r, "Text1"), Str(records[0], "Text1"));
    EXPECT_NE(Str(r, "Text1").find("PA3XYZ"), std::string::npos);
}

TEST_F(LookupTool, PastedCallSignKeepsTheFieldsOfTheSearchBefore) {
    const auto records = jsonRecords({"--paste", "PA3XYZ", "PA0NIE"});
    ASSERT_EQ(records.size(), 2u);
    const json& r = records[1];
    const CallSignInfo before = AsShown("PA3XYZ");
    // Nothing cleared the fields: the registry's answer only set the caption.
    for (const auto& [key, field] : kWindowFields) {
        const std::string k = key;
        if (k == "lblRoepnaam2" || k == "Frame1") continue;
        EXPECT_EQ(Str(r, key), Windows1252ToUtf8(before.*field)) << key;
    }
    EXPECT_EQ(Str(r, "Frame1"), kNotRegistered);
    EXPECT_EQ(Str(r, "lblRoepnaam2"), "PA0NIE");
    EXPECT_EQ(Str(r, "HuidigeRoepnaam"), "PA0NIE");
    EXPECT_EQ(Str(r, "lblTelefoon2Kleur"), "zwart");
    EXPECT_EQ(MessagesOf(r), Strings{});
}

// A refused call sign searches nothing: HuidigeRoepnaam still names the call
// sign searched before, and the licence panel shows it. Typed, the first key
// cleared the fields; pasted, they stay.
TEST_F(LookupTool, RefusedCallSignKeepsTheCallSignSearchedBefore) {
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "pasted" : "typed");
        simulator.clearRequests();
        Strings args = {"PA3XYZ", "QA0NIE"};
        if (paste) args.insert(args.begin(), "--paste");
        const auto records = jsonRecords(args);
        ASSERT_EQ(records.size(), 2u);
        const json& r = records[1];
        EXPECT_EQ(MessagesOf(r), Strings{kNoP});
        EXPECT_EQ(Str(r, "HuidigeRoepnaam"), "PA3XYZ");
        EXPECT_EQ(Str(r, "lblRoepnaam2"), "PA3XYZ");
        EXPECT_EQ(Str(r, "lblNaam2"), paste ? "J.W. de Vries" : "");
        EXPECT_EQ(Str(r, "lblVoortgang"), paste ? "Zoeken gereed" : "");
        EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), Strings{"PA3XYZ"});
    }
}

// A search can leave text in the search box: "PA7N " after PA7OLD, or
// "PA5AAA" after the PA5AAA/PA5BBB cycle, which starts no search. The next
// call sign is still the one searched.
struct LeftInBoxCase {
    const char* name;
    bool paste;
    std::string first;
    std::string leftInBox;
    std::string second;
};

void PrintTo(const LeftInBoxCase& c, std::ostream* os) { *os << c.name; }

class LeftInBox : public LookupTool, public ::testing::WithParamInterface<LeftInBoxCase> {};

TEST_P(LeftInBox, NextCallSignIsStillTheOneSearched) {
    const LeftInBoxCase& c = GetParam();
    Strings args = {c.first, c.second};
    if (c.paste) args.insert(args.begin(), "--paste");
    const auto records = jsonRecords(args);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Str(records[0], "txtZoekRoepnaam"), c.leftInBox);
    ExpectShows(records[1], AsShown(c.second), false);
    const Strings asked = Asked(simulator, Source::Ezat, "roepnaam");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftInBox,
    ::testing::Values(LeftInBoxCase{"typed_after_a_short_newcall", false, "PA7OLD", "PA7N ", "PA0QSL"},
                      LeftInBoxCase{"typed_after_a_newcall_cycle", false, "PA5AAA", "PA5AAA", "PA3XYZ"},
                      LeftInBoxCase{"pasted_after_a_short_newcall", true, "PA7OLD", "PA7N ", "PA0QSL"},
                      LeftInBoxCase{"pasted_after_a_newcall_cycle", true, "PA5AAA", "PA5AAA", "PA3XYZ"}),
    [](const ::testing::TestParamInfo<LeftInBoxCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// "newcall=" answers of the association.

struct NewcallCase {
    std::string callSign;
    std::string huidigeRoepnaam;  // HuidigeRoepnaam at the end
    std::string box;              // what the search box holds at the end
    Strings registryAsked;        // the call signs asked of the registry, as sent
    Strings callbookAsked;        // and of the callbook
};

void PrintTo(const NewcallCase& c, std::ostream* os) { *os << c.callSign; }

class Newcall : public LookupTool, public ::testing::WithParamInterface<NewcallCase> {};

TEST_P(Newcall, RestartIsWaitedFor) {
    const NewcallCase& c = GetParam();
    const json r = jsonRecord({c.callSign});
    ExpectShows(r, AsShown(c.callSign), true);
    EXPECT_EQ(Str(r, "HuidigeRoepnaam"), c.huidigeRoepnaam);
    EXPECT_EQ(Str(r, "txtZoekRoepnaam"), c.box);
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), c.registryAsked);
    EXPECT_EQ(Asked(simulator, Source::Veron, "call"), c.callbookAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Newcall,
    ::testing::Values(NewcallCase{"PA9OLD", "PA9NEW", "", {"PA9OLD", "PA9NEW"}, {"PA9OLD", "PA9NEW"}},
                      // Five characters: the blank behind it makes six, and is searched.
                      NewcallCase{"PA8OLD", "PA8NU ", "", {"PA8OLD", "PA8NU%20"}, {"PA8OLD", "PA8NU%20"}},
                      // Four characters: the box holds "PA7N " and no search starts.
                      NewcallCase{"PA7OLD", "PA7OLD", "PA7N ", {"PA7OLD"}, {"PA7OLD"}}),
    [](const ::testing::TestParamInfo<NewcallCase>& info) { return info.param.callSign; });

// ---------------------------------------------------------------------------
// CSV and text.

// RFC 4180: records ended by CR LF, fields separated by commas, a field in
// double quotes may hold commas, line ends and doubled quotes. Anything
// else (a bare LF, a quote inside an unquoted field, text behind a closing
// quote, a missing last line end) fails the test.
std::vector<Strings> ParseCsv(const std::string& text) {
    std::vector<Strings> rows;
    Strings row;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            while (true) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "quoted field not closed";
                    return rows;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"') ADD_FAILURE() << "quote inside an unquoted field at " << i;
                field += text[i++];
            }
        }
        if (i == text.size()) {
            ADD_FAILURE() << "last record without CR LF";
            return rows;
        }
        if (text[i] == ',') {
            row.push_back(std::exchange(field, std::string()));
            ++i;
        } else if (text.compare(i, 2, "\r\n") == 0) {
            row.push_back(std::exchange(field, std::string()));
            rows.push_back(std::exchange(row, Strings()));
            i += 2;
        } else {
            ADD_FAILURE() << "expected a comma or CR LF at " << i;
            return rows;
        }
    }
    return rows;
}

TEST(CsvParser, ReadsQuotedFieldsAndRefusesBareLineFeeds) {
    EXPECT_EQ(ParseCsv("a,\"b,\"\"c\"\"\r\nd\",\r\n"), (std::vector<Strings>{{"a", "b,\"c\"\r\nd", ""}}));
    EXPECT_NONFATAL_FAILURE(ParseCsv("a,b\n"), "CR LF");
    EXPECT_NONFATAL_FAILURE(ParseCsv("a,b"), "without CR LF");
    EXPECT_NONFATAL_FAILURE(ParseCsv("a\"b\r\n"), "quote inside");
}

TEST_F(LookupTool, CsvHasAHeaderAndOneRowPerCallSignWithQuotedValues) {
    const std::string quoted = "PA\"3,X";
    const Tool::Ended ended = run({"--format", "csv", "PA3XYZ", "PA0SIL", quoted, "PA3EEE"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    const auto rows = ParseCsv(ended.out);
    const Strings header = {"invoer",           "Roepnaam",      "Naam",       "Adres",
                            "Woonplaats",       "Land",          "Regio",      "Telefoon",
                            "E-mail",           "Homepage",      "Machtiging", "Begin Machtiging",
                            "Einde Machtiging", "Voornaam",      "AX-25",      "Melding EZ/AT",
                            "Melding KADOLT",   "Melding VERON", "Voortgang"};
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], header);
    std::vector<std::map<std::string, std::string>> records;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), header.size()) << "row " << i;
        std::map<std::string, std::string> record;
        for (std::size_t k = 0; k < header.size(); ++k) record[header[k]] = rows[i][k];
        records.push_back(record);
    }

    const CallSignInfo pa3xyz = AsShown("PA3XYZ");
    EXPECT_EQ(records[0]["invoer"], "PA3XYZ");
    EXPECT_EQ(records[0]["Roepnaam"], "PA3XYZ");
    EXPECT_EQ(records[0]["Naam"], pa3xyz.lblNaam2);
    EXPECT_EQ(records[0]["Adres"], pa3xyz.lblAdres2);
    EXPECT_EQ(records[0]["Woonplaats"], pa3xyz.lblWoonplaats2);
    EXPECT_EQ(records[0]["Land"], pa3xyz.lblLand2);
    EXPECT_EQ(records[0]["Regio"], pa3xyz.lblRegio2);
    EXPECT_EQ(records[0]["Telefoon"], pa3xyz.lblTelefoon2);
    EXPECT_EQ(records[0]["E-mail"], pa3xyz.lblEmail2);
    EXPECT_EQ(records[0]["Homepage"], pa3xyz.lblHomepage2);
    EXPECT_EQ(records[0]["Machtiging"], pa3xyz.lblMachtiging2);
    EXPECT_EQ(records[0]["Begin Machtiging"], pa3xyz.lblBeginMachtiging2);
    EXPECT_EQ(records[0]["Einde Machtiging"], pa3xyz.lblEindeMachtiging2);
    EXPECT_EQ(records[0]["Voornaam"], pa3xyz.lblVoornaam2);
    EXPECT_EQ(records[0]["AX-25"], pa3xyz.lblAX252);
    EXPECT_EQ(records[0]["Voortgang"], "Zoeken gereed");

    // Values with commas.
    EXPECT_EQ(records[1]["Naam"], "Zoekactie verder gestaakt, betreft Silent Key");
    EXPECT_EQ(records[1]["Adres"], "Als deze gegevens niet juist zijn,");
    EXPECT_EQ(records[1]["Woonplaats"], "neem dan kontakt op met KADOLT");
    // An argument with a quote and a comma; refused at its sixth character.
    EXPECT_EQ(records[2]["invoer"], quoted);
    EXPECT_EQ(records[2]["Roepnaam"], "PA0SIL");
    EXPECT_EQ(records[2]["Naam"], "");
    EXPECT_NE(ended.out.find("\r\n\"PA\"\"3,X\","), std::string::npos) << ended.out;
    // UTF-8.
    EXPECT_EQ(records[3]["Naam"], "Jos\xC3\xA9 &#200;. M\xC3\xBCller");
    EXPECT_EQ(records[3]["Adres"],
              "'t H\xC3\xB6"
              "fje 12");
}

// The README's QSL-label run: with --values-only a Silent Key's notice and
// the status texts leave their cells empty, and the found values stay.
TEST_F(LookupTool, QslLabelsOfValuesOnlyHoldNoStatusTexts) {
    const Tool::Ended ended = run({"--format", "csv", "--values-only"}, "PA0SIL\nPA0NIE\nPA3XYZ\n");
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    const auto rows = ParseCsv(ended.out);
    ASSERT_EQ(rows.size(), 4u);
    const auto value = [](const std::string& shown) { return korvex::IsNoValueText(shown) ? "" : shown; };
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const CallSignInfo s = AsShown(rows[i][0]);
        EXPECT_EQ(rows[i], (Strings{s.callSign, value(s.lblRoepnaam2), value(s.lblNaam2), value(s.lblAdres2),
                                    value(s.lblWoonplaats2), value(s.lblLand2), value(s.lblRegio2),
                                    value(s.lblTelefoon2), value(s.lblEmail2), value(s.lblHomepage2),
                                    value(s.lblMachtiging2), value(s.lblBeginMachtiging2), value(s.lblEindeMachtiging2),
                                    value(s.lblVoornaam2), value(s.lblAX252), "", "", "", ""}))
            << s.callSign;
    }
    EXPECT_EQ(rows[1][2], "") << "the Silent Key notice";
    EXPECT_NE(rows[3][2], "") << "PA3XYZ's name";
}

// The text blocks: "== argument ==", then one line per field that is not
// empty, the caption padded to 18 characters, and an empty line.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> TextBlocks(
    const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> blocks;
    std::size_t start = 0;
    bool inBlock = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "text does not end in a line end";
            break;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!inBlock) {
            EXPECT_TRUE(line.size() > 6 && line.rfind("== ", 0) == 0 && line.substr(line.size() - 3) == " ==") << line;
            blocks.emplace_back(line.substr(3, line.size() - 6), std::vector<std::pair<std::string, std::string>>{});
            inBlock = true;
        } else if (line.empty()) {
            inBlock = false;
        } else {
            std::string caption = line.substr(0, 18);
            caption.erase(caption.find_last_not_of(' ') + 1);
            EXPECT_GT(line.size(), 18u) << "a line without a value: " << line;
            blocks.back().second.emplace_back(caption, line.size() > 18 ? line.substr(18) : "");
        }
    }
    EXPECT_FALSE(inBlock) << "the last block is not ended by an empty line";
    return blocks;
}

TEST_F(LookupTool, TextShowsTheWindowsCaptionsAndLeavesEmptyFieldsOut) {
    const Tool::Ended ended = run({"PA3XYZ", "PD0NON", "QA3XYZ"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    const auto blocks = TextBlocks(ended.out);
    ASSERT_EQ(blocks.size(), 3u);
    using Lines = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(blocks[0].first, "PA3XYZ");
    EXPECT_EQ(blocks[0].second, (Lines{{"Roepnaam", "PA3XYZ"},
                                       {"Machtiging", "A"},
                                       {"Begin Machtiging", "12-03-98"},
                                       {"Einde Machtiging", "31-12-08"},
                                       {"Voornaam", "JanWillem"},
                                       {"E-mail", "jw.devries@example.nl"},
                                       {"Homepage", "www.pa3xyz.example.nl"},
                                       {"AX-25", "PA3XYZ@PI8AMS.#NH.NLD.EU"},
                                       {"Naam", "J.W. de Vries"},
                                       {"Adres", "Kerkstraat 12"},
                                       {"Woonplaats", "1234AB AMSTERDAM"},
                                       {"Land", "Netherlands"},
                                       {"Telefoon", "020-1234567"},
                                       {"Regio", "14"},
                                       {"Voortgang", "Zoeken gereed"}}));
    EXPECT_EQ(blocks[1].first, "PD0NON");
    EXPECT_EQ(blocks[1].second, (Lines{{"Roepnaam", "PD0NON"},
                                       {"Machtiging", "N"},
                                       {"Begin Machtiging", "01-10-01"},
                                       {"Einde Machtiging", "30-09-11"},
                                       {"Voornaam", "Noor"},
                                       {"E-mail", "noor@example.nl"},
                                       {"Melding VERON", "Geen vermelding gevonden"},
                                       {"Voortgang", "Zoeken gereed"}}));
    // The refused call sign: its message, and the call sign still shown.
    EXPECT_EQ(blocks[2].first, "QA3XYZ");
    EXPECT_EQ(blocks[2].second, (Lines{{"Roepnaam", "PD0NON"}, {"Bericht", kNoP}}));
}

// ---------------------------------------------------------------------------
// Standard input.

TEST_F(LookupTool, StandardInputGivesOneCallSignPerLine) {
    const auto records = jsonRecords({}, "PA3XYZ\r\n\r\n  \t\nPA0NIE\n\npa8nu \nPD0NON");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(Str(records[0], "invoer"), "PA3XYZ");
    EXPECT_EQ(Str(records[0], "lblNaam2"), "J.W. de Vries");
    EXPECT_EQ(Str(records[1], "invoer"), "PA0NIE");
    EXPECT_EQ(Str(records[1], "Frame1"), kNotRegistered);
    EXPECT_EQ(Str(records[2], "invoer"), "pa8nu ");
    EXPECT_EQ(Str(records[2], "HuidigeRoepnaam"), "PA8NU ");
    EXPECT_EQ(Str(records[3], "invoer"), "PD0NON");
    EXPECT_EQ(Str(records[3], "Frame3"), "Geen vermelding gevonden");
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), (Strings{"PA3XYZ", "PA0NIE", "PA8NU%20", "PD0NON"}));
}

// Each line is searched as it arrives, and its record written at once.
TEST_F(LookupTool, StandardInputRecordFollowsEachLine) {
    Tool tool(KORVEX_LOOKUP_EXE, withSites({"--format", "json"}));
    ASSERT_TRUE(tool.started());
    tool.write("PA3XYZ\n");
    const auto first = JsonLines(tool.readLine() + "\n");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Str(first[0], "lblNaam2"), "J.W. de Vries");
    tool.write("PA0NIE\r\n");
    const auto second = JsonLines(tool.readLine() + "\n");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(Str(second[0], "invoer"), "PA0NIE");
    EXPECT_EQ(Str(second[0], "Frame1"), kNotRegistered);
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");
}

TEST_F(LookupTool, EmptyStandardInputSearchesNothing) {
    const Tool::Ended lines = run({"--format", "json"}, "\n\r\n");
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.out, "");
    const Tool::Ended csv = run({"--format", "csv"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(ParseCsv(csv.out).size(), 1u) << "the header only";
    EXPECT_TRUE(simulator.requests().empty());
}

// ---------------------------------------------------------------------------
// Standard error and the command line.

// The progress line on a terminal's standard error: how far the run has
// come and the call sign being searched, erased before each record and at
// the end.
struct ProgressCase {
    const char* name;
    Strings arguments;    // "LOGBOOK" stands for the logbook's path
    std::string input;    // on standard input
    std::string logbook;  // the logbook's contents, when there is one
    std::size_t (*count)(const std::string& out);
    std::size_t records;  // the records printed, as count counts them
    Strings shown;        // what the terminal shows on the way
    Strings notShown;     // what it never shows
    bool silent;          // nothing at all is written to the terminal
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class ProgressOnATerminal : public LookupTool, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressOnATerminal, CountsWhatIsSearchedAndIsErased) {
    const ProgressCase& c = GetParam();
    const fs::path logbook = dir / "logboek.adi";
    if (!c.logbook.empty()) WriteFile(logbook, c.logbook);
    Strings arguments = c.arguments;
    std::replace(arguments.begin(), arguments.end(), std::string("LOGBOOK"), logbook.string());
    Terminal terminal;
    ASSERT_TRUE(terminal.ready());
    Tool tool(KORVEX_LOOKUP_EXE, withSites(arguments), Streams{&terminal, false});
    ASSERT_TRUE(tool.started());
    tool.write(c.input);
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(c.count(ended.out), c.records);
    const std::string& shown = terminal.written();
    for (const auto& text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
    for (const auto& text : c.notShown) EXPECT_EQ(shown.find(text), std::string::npos) << text << " in " << shown;
    if (c.silent) {
        EXPECT_EQ(shown, "");
    } else {
        for (const auto& line : Screen(shown)) EXPECT_EQ(line, "") << "left on the terminal";
    }
}

std::size_t JsonRecords(const std::string& out) { return JsonLines(out).size(); }
std::size_t AdifRecords(const std::string& out) { return ReadAdif(out).size(); }

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressOnATerminal,
    ::testing::Values(
        ProgressCase{"call_signs_as_arguments",
                     {"--format", "json", "PA3XYZ", "PA0NIE"},
                     "",
                     "",
                     JsonRecords,
                     2,
                     {"[1/2] PA3XYZ", "[2/2] PA0NIE"},
                     {},
                     false},
        // From standard input the total is not known: the line shows from
        // the second call sign on.
        ProgressCase{"standard_input_counts_from_the_second_line",
                     {"--format", "json"},
                     "PA3XYZ\nPA0NIE\n",
                     "",
                     JsonRecords,
                     2,
                     {"[2] PA0NIE"},
                     {"PA3XYZ"},
                     false},
        ProgressCase{
            "none_for_a_single_call_sign", {"--format", "json", "PA3XYZ"}, "", "", JsonRecords, 1, {}, {}, true},
        // A logbook's line counts its stations, not its contacts.
        ProgressCase{"a_logbook_counts_its_stations",
                     {"--adif", "LOGBOOK", "--format", "adif"},
                     "",
                     "<CALL:6>PA3XYZ<EOR><CALL:6>PA0NIE<EOR><CALL:6>PA3XYZ<EOR><CALL:8>PA0NIE/P<EOR>",
                     AdifRecords,
                     4,
                     {"[1/2] PA3XYZ", "[2/2] PA0NIE"},
                     {"[3"},
                     false}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// With the records on the same terminal, each record starts on a line of its
// own and the screen shows just the records.
TEST_F(LookupTool, ProgressDoesNotMixWithRecordsOnTheSameTerminal) {
    const Tool::Ended plain = run({"PA3XYZ", "PA0NIE"});
    ASSERT_EQ(plain.status, 0);
    Terminal terminal;
    ASSERT_TRUE(terminal.ready());
    Tool tool(KORVEX_LOOKUP_EXE, withSites({"PA3XYZ", "PA0NIE"}), Streams{&terminal, true});
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(tool.finish().status, 0);
    EXPECT_NE(terminal.written().find("[2/2] PA0NIE"), std::string::npos);
    EXPECT_EQ(Screen(terminal.written()), Screen(plain.out));
}

struct UsageCase {
    const char* name;
    Strings arguments;         // "{dir}" stands for the test's directory
    std::string message = "";  // the line, when it must say something in particular
};

// Where the test's directory stands for "{dir}".
std::string InDirectory(std::string text, const fs::path& dir) {
    for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
        text.replace(at, 5, dir.string());
    }
    return text;
}

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageError : public LookupTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageError, ExitsWithStatusTwoAndOneLineOnStandardError) {
    WriteFile(dir / "host.ini", "[SITES]\nEZAT=http://127.0.0.1/\n");
    WriteFile(dir / "timeout.ini", "[SITES]\nEZAT=" + simulator.host() + "\n[TRANSFER]\nTIMEOUT=soon\n");
    WriteFile(dir / "log.adi", "<CALL:6>PA3XYZ<EOR>");
    WriteFile(dir / "hours.ini", "[CACHE]\nHOURS=een week\n");
    Strings args;
    for (const std::string& a : GetParam().arguments) args.push_back(InDirectory(a, dir));
    Tool tool(KORVEX_LOOKUP_EXE, args);
    ASSERT_TRUE(tool.started());
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.out, "");
    ASSERT_FALSE(ended.err.empty());
    EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1) << ended.err;
    EXPECT_EQ(ended.err.rfind("korvex-lookup: ", 0), 0u) << ended.err;
    if (!GetParam().message.empty()) {
        EXPECT_EQ(ended.err, "korvex-lookup: " + InDirectory(GetParam().message, dir) + "\n");
    }
    EXPECT_TRUE(simulator.requests().empty()) << "nothing is searched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageError,
    ::testing::Values(
        UsageCase{"unknown_option", {"--sites", "{dir}/sites.ini", "--verbose", "PA3XYZ"}},
        UsageCase{"unknown_short_option", {"--sites", "{dir}/sites.ini", "-x", "PA3XYZ"}},
        UsageCase{"bad_format", {"--sites", "{dir}/sites.ini", "--format", "xml", "PA3XYZ"}},
        UsageCase{"format_without_value", {"--sites", "{dir}/sites.ini", "PA3XYZ", "--format"}},
        UsageCase{"sites_without_value", {"PA3XYZ", "--sites"}},
        UsageCase{"missing_sites_file",
                  {"--sites", "{dir}/nergens.ini", "PA3XYZ"},
                  "sites-bestand niet gevonden: {dir}/nergens.ini"},
        UsageCase{"sites_file_is_a_directory", {"--sites", "{dir}", "PA3XYZ"}, "sites-bestand is een map: {dir}"},
        UsageCase{"sites_file_is_a_device",
                  {"--sites", "/dev/null", "PA3XYZ"},
                  "sites-bestand is geen gewoon bestand: /dev/null"},
        UsageCase{"sites_file_under_a_file",
                  {"--sites", "{dir}/log.adi/sites.ini", "PA3XYZ"},
                  std::string("sites-bestand niet te lezen: {dir}/log.adi/sites.ini: ") + std::strerror(ENOTDIR)},
        UsageCase{"malformed_host", {"--sites", "{dir}/host.ini", "PA3XYZ"}},
        UsageCase{"malformed_timeout", {"--sites", "{dir}/timeout.ini", "PA3XYZ"}},
        UsageCase{"missing_logbook",
                  {"--sites", "{dir}/sites.ini", "--adif", "{dir}/nergens.adi"},
                  std::string("logboek niet te lezen: {dir}/nergens.adi: ") + std::strerror(ENOENT)},
        UsageCase{"logbook_is_a_directory",
                  {"--sites", "{dir}/sites.ini", "--adif", "{dir}"},
                  std::string("logboek niet te lezen: {dir}: ") + std::strerror(EISDIR)},
        UsageCase{"logbook_and_call_signs", {"--sites", "{dir}/sites.ini", "--adif", "-", "PA3XYZ"}},
        UsageCase{"adif_format_without_logbook", {"--sites", "{dir}/sites.ini", "--format", "adif"}},
        UsageCase{"malformed_pause", {"--sites", "{dir}/sites.ini", "--pause", "kort", "PA3XYZ"}},
        UsageCase{"pause_of_four_decimals",
                  {"--sites", "{dir}/sites.ini", "--pause", "0.1234", "PA3XYZ"},
                  "--pause verwacht een aantal seconden van 0 tot 3600, met hoogstens drie decimalen: 0.1234"},
        UsageCase{"output_is_the_logbook",
                  {"--sites", "{dir}/sites.ini", "--adif", "{dir}/log.adi", "--output={dir}/log.adi"}},
        UsageCase{"flag_with_a_value", {"--sites", "{dir}/sites.ini", "--paste=ja", "PA3XYZ"}},
        UsageCase{"charset_without_adif", {"--sites={dir}/sites.ini", "--charset=utf-8", "PA3XYZ"}},
        UsageCase{"pasted_into_adif", {"--sites", "{dir}/sites.ini", "--adif", "-", "--format", "adif", "--paste"}},
        UsageCase{"values_only_into_adx",
                  {"--sites", "{dir}/sites.ini", "--adif", "-", "--format", "adx", "--values-only"}},
        UsageCase{"unknown_cache_use", {"--sites", "{dir}/sites.ini", "--cache", "soms", "PA3XYZ"}},
        UsageCase{"cache_cleared_and_searched", {"--sites", "{dir}/sites.ini", "--cache", "clear", "PA3XYZ"}},
        UsageCase{"cache_cleared_and_followed", {"--cache=clear", "--follow", "2237"}},
        UsageCase{"cache_hours_malformed", {"--sites", "{dir}/hours.ini", "PA3XYZ"}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Standard input that cannot be read (a directory) is no empty logbook and
// no end of the call signs: the run fails with the system's reason, and
// leaves its output file as it was.
class UnreadableStandardInput : public LookupTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UnreadableStandardInput, FailsWithStatusTwoAndTheReason) {
    WriteFile(dir / "uit", "oud\n");
    Strings arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"-o", (dir / "uit").string()});
    const std::string directory = dir.string();
    Tool tool(KORVEX_LOOKUP_EXE, withSites(arguments), Streams{.input = directory.c_str()});
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "korvex-lookup: " + GetParam().message + ": " + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(Bytes(dir / "uit"), "oud\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableStandardInput,
                         ::testing::Values(UsageCase{"logbook",
                                                     {"--adif", "-", "--format", "adif"},
                                                     "logboek niet te lezen: standaardinvoer"},
                                           UsageCase{"logbook_printed_as_json",
                                                     {"--adif", "-", "--format", "json"},
                                                     "logboek niet te lezen: standaardinvoer"},
                                           UsageCase{"call_signs", {"PA3XYZ", "-"}, "standaardinvoer niet te lezen"}),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// A libcurl older than the searches need, found in the place of the
// system's: said in one line, before anything is searched.
TEST_F(LookupTool, ALibcurlTooOldIsToldAtOnceAndNothingIsSearched) {
    fs::create_directory(dir / "lib");
    fs::copy_file(KORVEX_OLD_CURL, dir / "lib" / "libcurl.so.4");
    korvex::testing::ScopedEnvironment environment;
    environment.set("LD_LIBRARY_PATH", (dir / "lib").string());
    const Tool::Ended ended = run({"--format", "json", "PA3XYZ"});
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err,
              "korvex-lookup: libcurl.so.4: versie 7.84.0 is te oud; Korvex heeft 7.85.0 of nieuwer nodig\n");
    EXPECT_TRUE(simulator.requests().empty());
}

TEST_F(LookupTool, HelpPrintsTheUsageWithTheFormats) {
    Tool tool(KORVEX_LOOKUP_EXE, withSites({"--help", "PA3XYZ"}));
    ASSERT_TRUE(tool.started());
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(ended.out.rfind("Gebruik: korvex-lookup [--sites BESTAND] [--format text|json|csv] [--values-only]", 0),
              0u)
        << ended.out;
    for (const char* part : {"--format text", "--format json", "--format csv", "--paste", "--sites", "--help", "--adif",
                             "--format adif", "--overwrite", "--pause", "--values-only"}) {
        EXPECT_NE(ended.out.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(simulator.requests().empty()) << "nothing is searched";
}

// Without --sites the tool reads sites.ini beside itself.
TEST_F(LookupTool, ReadsTheSitesFileBesideTheProgram) {
    const fs::path program = dir / "korvex-lookup";
    fs::copy_file(KORVEX_LOOKUP_EXE, program);
    {
        Tool tool(program.string(), {"--format", "json", "PA3XYZ"});
        ASSERT_TRUE(tool.started());
        const Tool::Ended ended = tool.finish();
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.err, "");
        const auto records = JsonLines(ended.out);
        ASSERT_EQ(records.size(), 1u);
        ExpectShows(records[0], AsShown("PA3XYZ"), true);
    }
    WriteFile(dir / "sites.ini", "[SITES]\nVERON=veron:http\n");
    Tool tool(program.string(), {"--format", "json", "PA3XYZ"});
    ASSERT_TRUE(tool.started());
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.out, "");
    EXPECT_NE(ended.err.find("VERON"), std::string::npos) << ended.err;
}

// The build tree holds both programs in one directory, so that the
// sites.ini beside them, where each reads it, is one file for both.
TEST(BuildTree, HoldsTheWindowAndTheToolInOneProgramDirectory) {
    EXPECT_EQ(fs::path(KORVEX_EXE).parent_path(), fs::path(KORVEX_LOOKUP_EXE).parent_path());
}

TEST_F(LookupTool, ASitesFileThatStillNamesAPlaceholderIsToldOfToo) {
    const fs::path sites = dir / "half.ini";
    WriteFile(sites, "[SITES]\nEZAT=" + simulator.host() + "\nKADOLT=kadolt.invalid\n");
    const Tool::Ended ended = [&] {
        Tool tool(KORVEX_LOOKUP_EXE, {"--sites", sites.string(), "--pause", "0", "PA3XYZ"});
        return tool.finish();
    }();
    EXPECT_EQ(ended.status, 4);
    EXPECT_EQ(ended.err.rfind("korvex-lookup: In half.ini ontbreken de echte adressen van KADOLT, SATALIAS, VERON en "
                              "TELEFOONGIDS",
                              0),
              0u)
        << ended.err;
    EXPECT_NE(ended.err.find("\n" + sites.string() + "\n"), std::string::npos) << ended.err;
}

// A call sign that the search refuses asks no source: nothing to tell.
TEST_F(LookupTool, WithoutSitesARefusedCallSignTellsNothing) {
    const fs::path program = dir / "bin" / "korvex-lookup";
    fs::create_directory(dir / "bin");
    fs::copy_file(KORVEX_LOOKUP_EXE, program);
    Tool tool(program.string(), {"--pause", "0", "DL1ABC"});
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
}

// ---------------------------------------------------------------------------
// The demo: the simulator started for the run, and gone when it ends.

// The child of parent that runs the sources simulator, or -1.
pid_t SimulatorChildOf(pid_t parent) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state, ppid;
        if (!(stat >> pid >> comm >> state >> ppid)) continue;
        // The kernel keeps the first 15 bytes of the name.
        if (comm == "(korvex-sources-)" && ppid == std::to_string(parent)) return std::stoi(pid);
    }
    return -1;
}

// Whether the process ends within the time given: reaped by this process
// (which adopts orphans, see below) or already reaped by its parent.
bool Ends(pid_t pid, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

enum class DemoEnd { Normally, Killed };

class DemoWindow : public ::testing::Test {
protected:
    // The simulator, orphaned when the program is killed, becomes a child
    // of this test, so that its end can be seen.
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

class Demo : public DemoWindow, public ::testing::WithParamInterface<DemoEnd> {};

TEST_P(Demo, SearchesTheDemoSourcesAndStopsThemWhenTheProgramEnds) {
    Tool tool(KORVEX_LOOKUP_EXE, {"--demo", "--format", "json", "--pause", "0"});
    ASSERT_TRUE(tool.started());
    tool.write("PA3XYZ\n");
    const json record = json::parse(tool.readLine(), nullptr, false);
    ASSERT_TRUE(record.is_object());
    ExpectShows(record, AsShown("PA3XYZ"), true);
    const pid_t simulator = SimulatorChildOf(tool.pid());
    ASSERT_GT(simulator, 0);

    if (GetParam() == DemoEnd::Killed) {
        kill(tool.pid(), SIGKILL);
        tool.finish();
    } else {
        const Tool::Ended ended = tool.finish();
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.err, "");
    }
    EXPECT_TRUE(Ends(simulator, std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(Ends, Demo, ::testing::Values(DemoEnd::Normally, DemoEnd::Killed),
                         [](const auto& info) { return info.param == DemoEnd::Killed ? "Killed" : "Normally"; });

// The window: its demo sources stop with it too.
TEST_F(DemoWindow, TheSourcesStopWhenTheWindowIsKilled) {
    korvex::testing::ScopedEnvironment environment;
    environment.set("QT_QPA_PLATFORM", "offscreen");
    Tool window(KORVEX_EXE, {"--demo"});
    ASSERT_TRUE(window.started());
    pid_t simulator = -1;
    const auto deadline = std::chrono::steady_clock::now() + kHung;
    while (simulator < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        simulator = SimulatorChildOf(window.pid());
    }
    ASSERT_GT(simulator, 0);
    kill(window.pid(), SIGKILL);
    window.finish();
    EXPECT_TRUE(Ends(simulator, std::chrono::seconds(10)));
}

TEST(DemoOptions, DoNotGoWithASitesFile) {
    Tool tool(KORVEX_LOOKUP_EXE, {"--demo", "--sites", "/dev/null", "PA3XYZ"});
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "korvex-lookup: --demo en --sites gaan niet samen\n");
}

// Installed where its user cannot write, the tool takes sites.ini from the
// user's configuration directory for the program instead of its own
// directory (whose sites.ini here would stop it with status 2).
struct UserConfiguration {
    const char* name;
    const char* xdgConfigHome;  // relative to the test's directory; nullptr: unset
    const char* sitesDirectory;
    friend void PrintTo(const UserConfiguration& c, std::ostream* os) { *os << c.name; }
};

class ReadOnlyProgramDirectory : public LookupTool, public ::testing::WithParamInterface<UserConfiguration> {
protected:
    void TearDown() override {
        fs::permissions(dir / "bin", fs::perms::owner_all, fs::perm_options::add);
        LookupTool::TearDown();
    }
    korvex::testing::ScopedEnvironment environment;
};

TEST_P(ReadOnlyProgramDirectory, TakesTheSitesFileFromTheUsersConfiguration) {
    const UserConfiguration& c = GetParam();
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir, readable);
    const fs::path bin = dir / "bin";
    fs::create_directory(bin);
    fs::copy_file(KORVEX_LOOKUP_EXE, bin / "korvex-lookup");
    WriteFile(bin / "sites.ini", "[SITES]\nVERON=veron:http\n");
    fs::permissions(bin, readable & ~fs::perms::owner_write);
    const fs::path sites = dir / c.sitesDirectory;
    fs::create_directories(sites);
    WriteFile(sites / "sites.ini", simulator.sitesIni(2));
    for (fs::path p = sites; p != dir; p = p.parent_path()) fs::permissions(p, readable);
    fs::permissions(sites / "sites.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    environment.set("HOME", (dir / "home").string());
    environment.set("XDG_CONFIG_HOME",
                    c.xdgConfigHome == nullptr ? std::nullopt : std::optional((dir / c.xdgConfigHome).string()));

    // Root may write everywhere: the tool then runs as nobody.
    std::string program = (bin / "korvex-lookup").string();
    // The page cache of the test's own user is none of that user's.
    Strings args = {"--format", "json", "--cache", "off", "PA3XYZ"};
    if (geteuid() == 0) {
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program});
        program = "/usr/bin/setpriv";
    }
    Tool tool(program, args);
    ASSERT_TRUE(tool.started());
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
    const auto records = JsonLines(ended.out);
    ASSERT_EQ(records.size(), 1u);
    ExpectShows(records[0], AsShown("PA3XYZ"), true);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyProgramDirectory,
                         ::testing::Values(UserConfiguration{"Home", nullptr, "home/.config/korvex"},
                                           UserConfiguration{"XdgConfigHome", "xdg", "xdg/korvex"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sources that fail.

struct FaultCase {
    const char* name;
    Source source;
    Fault fault;
    const char* frame;  // the record's key of the caption that tells it
    std::string naam;   // lblNaam2 at the end
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FailingSource : public LookupTool, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailingSource, SearchStillEnds) {
    const FaultCase& c = GetParam();
    WriteFile(sitesFile, simulator.sitesIni(1));
    simulator.setSlowAnswerDelayMs(3000);
    simulator.setFault(c.source, c.fault);
    const json r = jsonRecord({"PA3XYZ"});
    EXPECT_EQ(Str(r, c.frame), "Fout in verbinding");
    EXPECT_EQ(Str(r, "lblNaam2"), c.naam);
    EXPECT_EQ(Str(r, "lblVoortgang"), "Zoeken gereed");
    EXPECT_EQ(r.value("zoekend", true), false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingSource,
    ::testing::Values(FaultCase{"slow_association", Source::Veron, Fault::SlowAnswer, "Frame3", ""},
                      FaultCase{"association_closes", Source::Veron, Fault::CloseWithoutAnswer, "Frame3", ""},
                      FaultCase{"slow_registry", Source::Ezat, Fault::SlowAnswer, "Frame1", "J.W. de Vries"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// After a failed association transfer the next call sign is searched as
// usual.
TEST_F(LookupTool, NextCallSignAfterAFailedAssociationIsFound) {
    WriteFile(sitesFile, simulator.sitesIni(1));
    simulator.setSlowAnswerDelayMs(3000);
    simulator.setFault(Source::Veron, Fault::SlowAnswer);
    Tool tool(KORVEX_LOOKUP_EXE, withSites({"--format", "json"}));
    ASSERT_TRUE(tool.started());
    tool.write("PA3XYZ\n");
    const auto first = JsonLines(tool.readLine() + "\n");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Str(first[0], "Frame3"), "Fout in verbinding");
    simulator.setFault(Source::Veron, Fault::None);
    tool.write("PA9NEW\n");
    const auto second = JsonLines(tool.readLine() + "\n");
    ASSERT_EQ(second.size(), 1u);
    ExpectShows(second[0], AsShown("PA9NEW"), false);
    EXPECT_EQ(tool.finish().status, 0);
}

// ---------------------------------------------------------------------------
// Logbooks in ADIF.

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs NamesAndValues(const std::vector<adif::Field>& fields) {
    Pairs pairs;
    for (const auto& f : fields) pairs.emplace_back(f.name, f.value);
    return pairs;
}

// The fields that the search of a built-in call sign adds to a contact that
// has none of them, from the simulator's table of what the window shows:
// the found values in UTF-8, without the Silent Key notice and the phone
// lookup's red texts.
Pairs AddedFor(const CallSignInfo& s) {
    const bool silentKey = s.lblNaam2 == "Zoekactie verder gestaakt, betreft Silent Key";
    const auto u = [](const std::string& shown) { return Windows1252ToUtf8(shown); };
    const std::string naam = silentKey ? "" : u(s.lblNaam2), adres = silentKey ? "" : u(s.lblAdres2),
                      woonplaats = silentKey ? "" : u(s.lblWoonplaats2), land = u(s.lblLand2);
    std::string address;
    if (!adres.empty() || !woonplaats.empty()) {
        for (const auto& line : {naam, adres, woonplaats, land}) {
            if (line.empty()) continue;
            if (!address.empty()) address += "\r\n";
            address += line;
        }
    }
    const Pairs all = {
        {"NAME", naam},
        {"ADDRESS", address},
        {"QTH", woonplaats.size() > 7 ? woonplaats.substr(7) : woonplaats},  // behind "1234AB "
        {"EMAIL", u(s.lblEmail2)},
        {"WEB", s.lblHomepage2.empty() ? "" : "http://" + u(s.lblHomepage2)},
        {"APP_KORVEX_LICENCE", u(s.lblMachtiging2)},
        {"APP_KORVEX_LICENCE_BEGIN", u(s.lblBeginMachtiging2)},
        {"APP_KORVEX_LICENCE_END", u(s.lblEindeMachtiging2)},
        {"APP_KORVEX_FIRST_NAME", u(s.lblVoornaam2)},
        {"APP_KORVEX_AX25", u(s.lblAX252)},
        {"APP_KORVEX_QSL_REGION", u(s.lblRegio2)},
        {"APP_KORVEX_PHONE", s.lblTelefoon2Red ? "" : u(s.lblTelefoon2)},
    };
    Pairs added;
    for (const auto& field : all) {
        if (!field.second.empty()) added.push_back(field);
    }
    return added;
}

const std::set<std::string> kStatusTexts = {"Fout in verbinding",
                                            "Roepnaam komt niet voor bij EZ/AT.",
                                            "Geen reactie van server",
                                            "Geen gegevens gevonden",
                                            "Geen vermelding gevonden",
                                            "Zoekactie verder gestaakt, betreft Silent Key",
                                            "Als deze gegevens niet juist zijn,",
                                            "neem dan kontakt op met KADOLT",
                                            "Niet opgezocht",
                                            "Niets gevonden"};

std::string Field(const std::string& name, const std::string& value) {
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

// A contact's CALL as a logbook may hold it: as the station's call sign,
// in lower case, with a suffix or with a prefix.
std::string CallAsLogged(const std::string& station, std::size_t i) {
    if (i % 9 == 5) return "PA/" + station;
    if (i % 4 == 2) return station + "/P";
    if (i % 3 == 1) {
        std::string lower = station;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }
    return station;
}

// A logbook of many contacts with the simulator's stations, each station
// met again and again; the contacts carry fields of their own (values with
// angle brackets, UTF-8, bytes that are not UTF-8, type indicators, names
// in lower case, a NAME of their own on some).
struct Logged {
    std::string text;
    std::vector<std::string> stations;  // per contact
};

Logged LogOfContacts(std::size_t count) {
    std::vector<std::string> stations;
    for (const auto& info : korvex::simulator::CallSigns()) {
        if (info.callSign.back() != ' ') stations.push_back(info.callSign);  // a CALL holds no blank
    }
    Logged log;
    log.text = "Testlogboek\n" + Field("ADIF_VER", "3.1.1") + Field("PROGRAMID", "TestLog") + "\n<EOH>\n";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& station = stations[i % stations.size()];
        const std::string day = std::to_string(10 + i % 18);
        std::string comment = "QSO " + std::to_string(i) + ": <73> & 88 de Jos\xC3\xA9";
        if (i % 13 == 0) comment += " \xE9t\xE9";  // Windows-1252, as an older program may have written it
        log.text += Field("CALL", CallAsLogged(station, i)) + " <QSO_DATE:8:D>202403" + day + " " +
                    Field("time_on", "1234") + " " + Field("BAND", i % 2 ? "20m" : "40m") + " " + Field("MODE", "SSB") +
                    "\r\n" + Field("COMMENT", comment);
        if (i % 10 == 0) log.text += Field("name", "Oude naam");
        log.text += "<EOR>\n";
        log.stations.push_back(station);
    }
    return log;
}

std::vector<std::string> RequestLog(const SourcesSimulator& simulator) {
    std::vector<std::string> lines;
    for (const auto& r : simulator.requests()) {
        lines.push_back(korvex::simulator::SourceName(r.source) + " " + r.method + " " + r.query + " " + r.body);
    }
    return lines;
}

TEST_F(LookupTool, LogOfHundredsOfContactsComesBackFilledWithEachStationAskedOnce) {
    const Logged log = LogOfContacts(300);
    WriteFile(dir / "logboek.adi", log.text);
    const Tool::Ended ended = run(
        {"--adif", (dir / "logboek.adi").string(), "--format", "adif", "--charset", "utf-8", "--address", "multiline"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");

    std::vector<adif::Field> header;
    const auto written = ReadAdif(ended.out, &header);
    const auto input = ReadAdif(log.text);
    ASSERT_EQ(input.size(), log.stations.size());
    ASSERT_EQ(written.size(), input.size());
    const Pairs headerFields = NamesAndValues(header);
    ASSERT_GE(headerFields.size(), 4u);
    EXPECT_EQ(Pairs(headerFields.begin(), headerFields.begin() + 4),
              (Pairs{{"ADIF_VER", "3.1.4"},
                     {"CREATED_TIMESTAMP", headerFields[1].second},
                     {"PROGRAMID", "Korvex"},
                     {"PROGRAMVERSION", korvex::version::kText}}));
    EXPECT_EQ(headerFields[1].second.size(), 15u) << "YYYYMMDD HHMMSS";

    std::map<std::string, Pairs> addedTo;  // by station, from its first contact
    for (std::size_t i = 0; i < input.size(); ++i) {
        SCOPED_TRACE("contact " + std::to_string(i + 1) + " with " + log.stations[i]);
        const auto& original = input[i].fields;
        const auto& out = written[i].fields;
        ASSERT_GE(out.size(), original.size());
        // Every field as it stood, data specifier and value, byte for byte.
        for (std::size_t k = 0; k < original.size(); ++k) {
            EXPECT_EQ(out[k].tag + out[k].value, original[k].tag + original[k].value);
        }
        const Pairs added =
            NamesAndValues(std::vector<adif::Field>(out.begin() + static_cast<long>(original.size()), out.end()));
        for (const auto& [name, value] : added) EXPECT_EQ(kStatusTexts.count(value), 0u) << name << ": " << value;
        const CallSignInfo shown = AsShown(log.stations[i]);
        if (!shown.cycle) {
            Pairs expected = AddedFor(shown);
            if (input[i].find("NAME") != nullptr) {  // kept: "Oude naam"
                std::erase_if(expected, [](const auto& field) { return field.first == "NAME"; });
            }
            EXPECT_EQ(added, expected);
        } else if (input[i].find("NAME") == nullptr) {
            // How a cycle ends is the program's own; every contact with the
            // station gets the same.
            const auto first = addedTo.emplace(log.stations[i], added).first;
            EXPECT_EQ(added, first->second);
        }
    }

    // Each station is searched once, in the order of its first contact: the
    // sources see what a logbook of one contact per station makes them see.
    const std::vector<std::string> asked = RequestLog(simulator);
    std::string once;
    std::set<std::string> seen;
    for (const auto& station : log.stations) {
        if (seen.insert(station).second) once += Field("CALL", station) + "<EOR>\n";
    }
    WriteFile(dir / "een-per-station.adi", once);
    simulator.clearRequests();
    {
        // With a page cache as empty as the first run's.
        korvex::testing::ScopedEnvironment freshCache;
        freshCache.set("XDG_CACHE_HOME", (dir / "andere-cache").string());
        EXPECT_EQ(run({"--adif", (dir / "een-per-station.adi").string(), "--format", "adif", "--charset", "utf-8",
                       "--address", "multiline"})
                      .status,
                  0);
    }
    EXPECT_EQ(asked, RequestLog(simulator));

    // Filled again, the log is answered from the page cache: the same
    // contacts, and no source asked but for the registry's 404 for PA0ERR,
    // which was not kept.
    simulator.clearRequests();
    const Tool::Ended again = run(
        {"--adif", (dir / "logboek.adi").string(), "--format", "adif", "--charset", "utf-8", "--address", "multiline"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    const auto writtenAgain = ReadAdif(again.out);
    ASSERT_EQ(writtenAgain.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(NamesAndValues(writtenAgain[i].fields), NamesAndValues(written[i].fields)) << i;
    }
    EXPECT_EQ(RequestLog(simulator), (std::vector<std::string>{"ezat GET action=submit&taal=NL&roepnaam=PA0ERR "}));
}

TEST_F(LookupTool, ContactsWithOneStationAskTheSourcesOnce) {
    const std::string log =
        "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR><CALL:8>pa3xyz/p<EOR><CALL:9>PA/PA0QSL<EOR>"
        "<CALL:6>PA3EEE<EOR><CALL:6>PA3XYZ<EOR>";
    const Tool::Ended ended = run({"--adif", "-", "--format", "adif", "--charset=utf-8", "--address=multiline"}, log);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err, "");
    const auto written = ReadAdif(ended.out);
    ASSERT_EQ(written.size(), 6u);
    const std::string stations[] = {"PA3XYZ", "PA0QSL", "PA3XYZ", "PA0QSL", "PA3EEE", "PA3XYZ"};
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        const Pairs fields = NamesAndValues(written[i].fields);
        EXPECT_EQ(Pairs(fields.begin() + 1, fields.end()), AddedFor(AsShown(stations[i])));
    }
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), (Strings{"PA3XYZ", "PA0QSL", "PA3EEE"}));
    EXPECT_EQ(Asked(simulator, Source::Veron, "call"), (Strings{"PA3XYZ", "PA0QSL", "PA3EEE"}));
}

// While the tool pauses after a search, a request of the test's own reaches
// the simulator between the two stations' requests. The test waits a while
// before it asks: without a pause the next search would have asked the
// registry long before; with one, the request still falls well inside it.
// Nothing is measured: the order of the simulator's log tells.
TEST_F(LookupTool, PauseBetweenSearchesLetsAnotherRequestIn) {
    WriteFile(dir / "logboek.adi", "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR>");
    runWithARequestInThePause(dir / "logboek.adi");

    const auto requests = simulator.requests();
    const auto ours = std::find_if(requests.begin(), requests.end(),
                                   [](const korvex::simulator::Request& r) { return r.source == Source::Vrza; });
    ASSERT_NE(ours, requests.end());
    const auto before = std::vector<korvex::simulator::Request>(requests.begin(), ours);
    const auto after = std::vector<korvex::simulator::Request>(ours + 1, requests.end());
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    for (const auto& r : before) EXPECT_EQ((r.query + r.body).find("PA0QSL"), std::string::npos) << r.query;
    EXPECT_EQ(before.front().source, Source::Ezat);
    EXPECT_NE(before.front().query.find("roepnaam=PA3XYZ"), std::string::npos);
    EXPECT_EQ(before.back().source, Source::Telefoongids) << "the first search had ended";
    EXPECT_EQ(after.front().source, Source::Ezat);
    EXPECT_NE(after.front().query.find("roepnaam=PA0QSL"), std::string::npos);
}

TEST_F(LookupTool, SkippedContactsAreNamedAndTheOthersStillDone) {
    const std::string log =
        "Logboek<EOH>\n<CALL:6>PA3XYZ<EOR>\n<QSO_DATE:8>20240101<EOR>\n<CALL:6>PA0QSL<NAME:x>?<EOR>\n"
        "<CALL:6>PA3EEE<EOR>\n<CALL:6>PA0QSL<COMMENT:40>kort";
    WriteFile(dir / "kapot.adi", log);
    const Tool::Ended ended = run({"--adif", (dir / "kapot.adi").string(), "--format", "adif"});
    EXPECT_EQ(ended.status, 1);
    const std::string prefix = "korvex-lookup: " + (dir / "kapot.adi").string() + ", record ";
    EXPECT_EQ(ended.err, prefix + "2: geen veld CALL; niet opgezocht\n" + prefix +
                             "3: \"<NAME:x>\" is geen veldaanduiding; overgeslagen\n" + prefix +
                             "5: de waarde van \"COMMENT\" loopt voorbij het einde van de invoer (40 bytes "
                             "aangekondigd, 4 aanwezig); overgeslagen\n");
    const auto written = ReadAdif(ended.out);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(NamesAndValues(written[0].fields)[0], (std::pair<std::string, std::string>{"CALL", "PA3XYZ"}));
    EXPECT_EQ(NamesAndValues(written[1].fields), (Pairs{{"QSO_DATE", "20240101"}}));
    EXPECT_EQ(NamesAndValues(written[2].fields)[0], (std::pair<std::string, std::string>{"CALL", "PA3EEE"}));
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), (Strings{"PA3XYZ", "PA3EEE"}));

    const Tool::Ended garbage = run({"--adif", "-"}, "PA3XYZ\nPA0QSL\n");
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.out, "");
    EXPECT_EQ(garbage.err,
              "korvex-lookup: standaardinvoer, record 1: geen ADIF: geen <EOH> en geen <EOR> gevonden; overgeslagen\n");
}

TEST_F(LookupTool, LogbookInJsonGivesOneRecordPerStation) {
    const auto records = jsonRecords({"--adif", "-"}, "<CALL:6>PA3XYZ<EOR><CALL:8>PA3XYZ/P<EOR><CALL:6>pa0nie<EOR>");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Str(records[0], "invoer"), "PA3XYZ");
    ExpectShows(records[0], AsShown("PA3XYZ"), true);
    EXPECT_EQ(Str(records[1], "invoer"), "PA0NIE");
    ExpectShows(records[1], AsShown("PA0NIE"), false);
}

// ---------------------------------------------------------------------------
// Logbooks that other programs take back: strict ADI, UTF-8, ADX.

// PA3EEE's name and street hold letters with diacritics.
TEST_F(LookupTool, FoundTextsAreAsciiInStrictAdiUtf8WhenAskedAndWholeInAdx) {
    const std::string log = "<CALL:6>PA3EEE<NAME:0><EOR>";
    const auto field = [](const std::vector<adif::Record>& records, const char* name) {
        const adif::Field* f = records.empty() ? nullptr : records[0].find(name);
        return f == nullptr ? std::string("<geen>") : f->value;
    };
    const Tool::Ended strict = run({"--adif", "-", "--format", "adif"}, log);
    EXPECT_EQ(strict.status, 0);
    const auto ascii = ReadAdif(strict.out);
    EXPECT_EQ(field(ascii, "NAME"), "Jose &#200;. Muller");
    EXPECT_EQ(field(ascii, "ADDRESS"), "Jose &#200;. Muller, 't Hofje 12, 2500AB 'S-GRAVENHAGE, Netherlands");
    EXPECT_EQ(field(ascii, "APP_KORVEX_FIRST_NAME"), "Jose");
    for (const char c : strict.out) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << static_cast<int>(c);

    const Tool::Ended utf8 = run({"--adif", "-", "--format", "adif", "--charset", "utf-8"}, log);
    EXPECT_EQ(field(ReadAdif(utf8.out), "NAME"), "Jos\xC3\xA9 &#200;. M\xC3\xBCller");

    const Tool::Ended adx = run({"--adif", "-", "--format=adx", "--address=multiline"}, log);
    EXPECT_EQ(adx.status, 0);
    EXPECT_EQ(adx.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << adx.out;
    // ADX is read back by the tool itself: --adif takes it by its content.
    WriteFile(dir / "uit.adx", adx.out);
    const Tool::Ended back = run({"--adif", (dir / "uit.adx").string(), "--format", "adif", "--charset", "utf-8"});
    EXPECT_EQ(back.status, 0) << back.err;
    const auto records = ReadAdif(back.out);
    EXPECT_EQ(field(records, "NAME"), "Jose &#200;. Muller");
    EXPECT_EQ(field(records, "NAME_INTL"), "Jos\xC3\xA9 &#200;. M\xC3\xBCller");
    EXPECT_EQ(field(records, "ADDRESS_INTL"),
              "Jos\xC3\xA9 &#200;. M\xC3\xBCller\r\n't H\xC3\xB6"
              "fje 12\r\n2500AB 'S-GRAVENHAGE\r\nNetherlands");
    EXPECT_EQ(field(records, "APP_KORVEX_LICENCE"), "C");
}

// Written to a full disk, every form of output fails with status 3 and
// the system's reason.
class FullDisk : public LookupTool, public ::testing::WithParamInterface<Strings> {};

TEST_P(FullDisk, FailsWithStatusThreeAndTheReason) {
    WriteFile(dir / "log.adi", "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR>");
    Strings args = withSites(GetParam());
    for (auto& a : args) {
        if (a == "{log}") a = (dir / "log.adi").string();
    }
    Tool tool(KORVEX_LOOKUP_EXE, args, Streams{.output = "/dev/full"});
    ASSERT_TRUE(tool.started());
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 3);
    EXPECT_EQ(ended.err,
              std::string("korvex-lookup: schrijven naar standaarduitvoer mislukt: ") + std::strerror(ENOSPC) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FullDisk,
    ::testing::Values(Strings{"PA3XYZ"}, Strings{"--format", "json", "PA3XYZ"}, Strings{"--format", "csv", "PA3XYZ"},
                      Strings{"--adif", "{log}", "--format", "adif"}, Strings{"--adif", "{log}", "--format", "adx"},
                      Strings{"--adif", "{log}", "--format", "json"}, Strings{"--help"}, Strings{"--version"}));

// -o writes beside FILE and takes FILE's place only at the end: a write
// that fails halfway (here beyond a limit on the file size) leaves FILE as
// it was, and no temporary file behind.
TEST_F(LookupTool, OutputFileThatFailsHalfwayIsLeftAsItWas) {
    std::string log;
    for (int i = 0; i < 40; ++i) log += "<CALL:6>PA3XYZ<COMMENT:20>aaaaaaaaaaaaaaaaaaaa<EOR>\n";
    WriteFile(dir / "log.adi", log);
    WriteFile(dir / "uit.adi", "oud logboek\n");
    signal(SIGXFSZ, SIG_IGN);  // the write then fails (EFBIG) instead of ending the tool
    Strings args = {"--fsize=3000", KORVEX_LOOKUP_EXE};
    // The page cache, which the limit holds too, stays out of it.
    const Strings rest = withSites(
        {"--adif", (dir / "log.adi").string(), "--format", "adif", "-o", (dir / "uit.adi").string(), "--cache", "off"});
    args.insert(args.end(), rest.begin(), rest.end());
    Tool tool("/usr/bin/prlimit", args);
    ASSERT_TRUE(tool.started());
    const Tool::Ended ended = tool.finish();
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(ended.status, 3);
    EXPECT_EQ(ended.err, "korvex-lookup: schrijven naar " + (dir / "uit.adi").string() +
                             " mislukt: " + std::strerror(EFBIG) + "\n");
    std::ifstream in(dir / "uit.adi");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "oud logboek\n");
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".korvex-"), std::string::npos) << entry.path();
    }

    // The same run with room for all of it replaces the file.
    const Tool::Ended whole =
        run({"--adif", (dir / "log.adi").string(), "--format", "adif", "-o", (dir / "uit.adi").string()});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out, "");
    std::ifstream again(dir / "uit.adi");
    EXPECT_EQ(ReadAdif(std::string(std::istreambuf_iterator<char>(again), {})).size(), 40u);
}

// Ended while it waits for standard input, the tool leaves FILE as it was.
TEST_F(LookupTool, OutputFileOfAnInterruptedRunIsLeftAsItWas) {
    WriteFile(dir / "uit.txt", "oud\n");
    Tool tool(KORVEX_LOOKUP_EXE, withSites({"--output", (dir / "uit.txt").string(), "-"}));
    ASSERT_TRUE(tool.started());
    tool.write("PA3XYZ\n");
    // Its temporary file shows once it has started.
    fs::path temporary;
    const auto deadline = std::chrono::steady_clock::now() + kHung;
    while (temporary.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().find(".uit.txt.korvex-") == 0) temporary = entry.path();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(temporary.empty());
    // The search of PA3XYZ has been answered when the simulator saw the
    // phone directory asked.
    while (Asked(simulator, Source::Telefoongids, "iname").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tool.sendSignal(SIGTERM);
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, -1) << "ended by the signal";
    std::ifstream in(dir / "uit.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "oud\n");
    EXPECT_FALSE(fs::exists(temporary));
}

// -o onto something that is no regular file writes through it, as onto
// standard output, and leaves it what it was: a pipe keeps its reader, a
// full device fails with status 3, a directory cannot be written.
TEST_F(LookupTool, OutputThatIsNoRegularFileIsWrittenThroughNotReplaced) {
    const std::string record = run({"PA3XYZ"}).out;
    ASSERT_NE(record.find("J.W. de Vries"), std::string::npos);

    const Tool::Ended toStdout = run({"PA3XYZ", "-o", "/dev/stdout"});
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_EQ(toStdout.out, record);

    // The record fits in the pipe's buffer: read once the tool has ended,
    // from the end opened before it ran (a pipe replaced by a file then
    // gives nothing, instead of a reader waiting for ever).
    const fs::path pipe = dir / "pijp";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int readEnd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    const Tool::Ended toPipe = run({"PA3XYZ", "-o", pipe.string()});
    std::string read;
    char piece[4096];
    for (ssize_t n; (n = ::read(readEnd, piece, sizeof piece)) > 0;) read.append(piece, static_cast<std::size_t>(n));
    close(readEnd);
    EXPECT_EQ(toPipe.status, 0);
    EXPECT_EQ(read, record);
    struct stat st {};
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    fs::create_directory(dir / "map");
    const Tool::Ended toDirectory = run({"PA3XYZ", "-o", (dir / "map").string()});
    EXPECT_EQ(toDirectory.status, 3);
    EXPECT_EQ(toDirectory.err,
              "korvex-lookup: schrijven naar " + (dir / "map").string() + " mislukt: " + std::strerror(EISDIR) + "\n");
    EXPECT_TRUE(fs::is_directory(dir / "map"));

    // A device of its own, as /dev/full is (made only where the test may).
    const fs::path full = dir / "vol";
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "a character device can only be made with CAP_MKNOD: " << std::strerror(errno);
    }
    // A /tmp mounted nodev (a tmpfs, as systemd mounts it) holds the node
    // but opens no device through it.
    const int device = open(full.c_str(), O_WRONLY | O_CLOEXEC);
    if (device < 0) GTEST_SKIP() << "no device opens on this file system (nodev): " << std::strerror(errno);
    close(device);
    const Tool::Ended toFull = run({"PA3XYZ", "-o", full.string()});
    EXPECT_EQ(toFull.status, 3);
    EXPECT_EQ(toFull.err,
              "korvex-lookup: schrijven naar " + full.string() + " mislukt: " + std::strerror(ENOSPC) + "\n");
    ASSERT_EQ(lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The user that files of someone else belong to in the tests of -o, and
// the ordinary user the tool runs as where root's rights would go beyond
// the permission bits.
constexpr uid_t kNobody = 65534;

// The file's bytes; "" when it cannot be read.
// The names in directory that a temporary file of the writer bears.
Strings Temporaries(const fs::path& directory) {
    Strings found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename().string().find(".korvex-") != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

class OutputAsAnOrdinaryUser : public LookupTool {
protected:
    void SetUp() override {
        LookupTool::SetUp();
        // The ordinary user reads the sites file and writes in its own directory.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(sitesFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        ownDirectory = dir / "eigen";
        fs::create_directory(ownDirectory);
        giveToTheUser(ownDirectory);
        if (geteuid() == 0 && runAsTheUser({"--version"}).status != 0) {
            GTEST_SKIP() << "nobody (uid 65534) cannot run " << KORVEX_LOOKUP_EXE;
        }
    }

    // Root's own rights are shed: the tool runs as nobody.
    Tool::Ended runAsTheUser(const Strings& arguments) {
        Strings args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", KORVEX_LOOKUP_EXE};
        const Strings rest = withSites(arguments);
        args.insert(args.end(), rest.begin(), rest.end());
        Tool tool = geteuid() == 0 ? Tool("/usr/bin/setpriv", args) : Tool(KORVEX_LOOKUP_EXE, rest);
        EXPECT_TRUE(tool.started());
        return tool.finish();
    }

    void giveToTheUser(const fs::path& path) {
        if (geteuid() == 0) {
            ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
        }
    }

    fs::path ownDirectory;  // the user's own directory
};

// -o onto the user's own file that its permissions keep from being written
// fails as the shell's > would: status 3 with the system's reason, the file
// as it was.
TEST_F(OutputAsAnOrdinaryUser, AFileTheUserMayNotWriteIsLeftAsItWas) {
    const fs::path file = ownDirectory / "uit.txt";
    WriteFile(file, "oud\n");
    giveToTheUser(file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Tool::Ended ended = runAsTheUser({"PA3XYZ", "-o", file.string()});
    EXPECT_EQ(ended.status, 3);
    EXPECT_EQ(ended.err,
              "korvex-lookup: schrijven naar " + file.string() + " mislukt: " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(Bytes(file), "oud\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(Temporaries(ownDirectory), Strings{});
}

// What has been put at FILE in a shared directory (sticky and
// world-writable, as /tmp) before -o FILE, by another user or the user.
struct Planted {
    const char* name;
    mode_t kind;  // S_IFLNK, S_IFIFO, S_IFREG or S_IFCHR
    mode_t mode;  // its permissions
    bool ofAnotherUser;
    int refused;  // the errno the run then fails with (status 3); 0: FILE is written
    friend void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }
};

class PlantedInASharedDirectory : public LookupTool, public ::testing::WithParamInterface<Planted> {};

// A link of anyone else is replaced, not followed; a named pipe of anyone
// else is not written; a file of anyone else passes no mode on to the file
// that replaces it, and none passes on set-id bits. Against root's private
// file behind the link.
TEST_P(PlantedInASharedDirectory, IsWrittenOnlyAsTheUsersOwnWouldBe) {
    const Planted& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "files of another user are made with lchown, which needs root";
    const fs::path shared = dir / "gedeeld";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path secret = dir / "geheim";
    WriteFile(secret, "geheim\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const fs::path file = shared / "uit.txt";
    korvex::UniqueFd pipeReader;
    switch (c.kind) {
        case S_IFLNK:
            fs::create_symlink(secret, file);
            break;
        case S_IFIFO:
            ASSERT_EQ(mkfifo(file.c_str(), c.mode), 0);
            pipeReader.reset(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            ASSERT_TRUE(pipeReader);
            break;
        case S_IFREG:
            WriteFile(file, "oud\n");
            break;
        default:  // the null device's numbers: nothing written to it stays anywhere
            if (mknod(file.c_str(), S_IFCHR | c.mode, makedev(1, 3)) != 0) {
                GTEST_SKIP() << "a character device can only be made with CAP_MKNOD: " << std::strerror(errno);
            }
    }
    if (c.kind != S_IFLNK) {
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);  // mkfifo and mknod take the umask off
    }
    if (c.ofAnotherUser) {
        ASSERT_EQ(lchown(file.c_str(), kNobody, kNobody), 0);
    }
    const mode_t umaskNow = umask(0);
    umask(umaskNow);
    const std::string record = run({"PA3XYZ"}).out;
    ASSERT_NE(record.find("J.W. de Vries"), std::string::npos);

    const Tool::Ended ended = run({"PA3XYZ", "-o", file.string()});

    if (c.refused == 0) {
        EXPECT_EQ(ended.status, 0) << ended.err;
    } else {
        EXPECT_EQ(ended.status, 3);
        EXPECT_EQ(ended.err,
                  "korvex-lookup: schrijven naar " + file.string() + " mislukt: " + std::strerror(c.refused) + "\n");
    }
    EXPECT_EQ(Bytes(secret), "geheim\n");
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    struct stat after {};
    ASSERT_EQ(lstat(file.c_str(), &after), 0);
    if (c.kind == S_IFLNK || c.kind == S_IFREG) {
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(Bytes(file), record);
        const bool ownMode = c.kind == S_IFREG && !c.ofAnotherUser;
        EXPECT_EQ(after.st_mode & 07777, ownMode ? c.mode & 0777 : 0666 & ~umaskNow);
    } else if (c.kind == S_IFIFO) {
        EXPECT_TRUE(S_ISFIFO(after.st_mode));
        std::string read;
        char piece[4096];
        for (ssize_t n; (n = ::read(pipeReader.get(), piece, sizeof piece)) > 0;) {
            read.append(piece, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(read, c.refused == 0 ? record : "");
    } else {
        EXPECT_TRUE(S_ISCHR(after.st_mode));
    }
    EXPECT_EQ(Temporaries(shared), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedInASharedDirectory,
                         ::testing::Values(Planted{"AnotherUsersLinkIsReplacedNotFollowed", S_IFLNK, 0777, true, 0},
                                           Planted{"AnotherUsersPipeIsNotWritten", S_IFIFO, 0666, true, EACCES},
                                           Planted{"TheUsersOwnPipeIsWritten", S_IFIFO, 0600, false, 0},
                                           Planted{"AnotherUsersWorldWritableFileGivesNoMode", S_IFREG, 0666, true, 0},
                                           Planted{"AnotherUsersSetUserIdFileGivesNoMode", S_IFREG, 04777, true, 0},
                                           Planted{"TheUsersOwnFileKeepsItsModeButNoSetIdBits", S_IFREG, 06750, false,
                                                   0},
                                           Planted{"AnotherUsersCharacterDeviceIsWritten", S_IFCHR, 0666, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LookupTool, VersionAndCallSignsFromStandardInputAmongTheArguments) {
    const Tool::Ended version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("korvex-lookup ") + korvex::version::kText + "\n");
    const auto records = jsonRecords({"PA3XYZ", "-", "PA0QSL"}, "PA3EEE\n\nPA0NIE\n");
    std::vector<std::string> searched;
    for (const auto& r : records) searched.push_back(Str(r, "invoer"));
    EXPECT_EQ(searched, (Strings{"PA3XYZ", "PA3EEE", "PA0NIE", "PA0QSL"}));
}
// Following a digital-mode program: --follow.

// A UDP port on loopback that nothing listens on just now.
int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Whether something has bound the unicast port: the tool does not share it.
bool Listened(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    close(fd);
    return taken;
}

class Following : public LookupTool {
protected:
    // The tool following the port, once it listens there.
    std::unique_ptr<Tool> follow(const Strings& arguments) {
        port = FreeUdpPort();
        Strings args = {"--follow", std::to_string(port), "--settle", "0.3"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        auto tool = std::make_unique<Tool>(KORVEX_LOOKUP_EXE, withSites(args));
        const auto deadline = std::chrono::steady_clock::now() + kHung;
        while (!Listened(port) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(Listened(port));
        to = *korvex::follow::ParseEndpoint(std::to_string(port));
        return tool;
    }

    // The DX call typed key by key, as the operator does, and left standing
    // until it has settled.
    void type(korvex::follow::Station& station, const std::string& call) {
        station.typeDxCall(call, std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }

    std::vector<std::string> searched() const { return Asked(simulator, Source::Ezat, "roepnaam"); }

    int port = 0;
    korvex::follow::Endpoint to;
};

TEST_F(Following, TheFourCallsOfTheOperatorAreSearchedAsTheySettle) {
    auto tool = follow({"--format", "json"});
    korvex::follow::UdpSender sender(to);
    korvex::follow::Station wsjtx(sender, "WSJT-X");
    wsjtx.heartbeat();
    wsjtx.startUp();
    std::vector<json> records;
    for (const char* call : {"PA3XYZ", "PE1ALI", "DL1ABC", "PA3XYZ/P"}) {
        type(wsjtx, call);
        if (std::string(call) == "DL1ABC") continue;  // foreign: nothing is searched, nothing printed
        const json record = json::parse(tool->readLine(), nullptr, false);
        ASSERT_TRUE(record.is_object()) << call;
        records.push_back(record);
    }
    tool->sendSignal(SIGINT);
    const Tool::Ended ended = tool->finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "") << "one line per search, nothing more";
    // The second PA3XYZ is answered from the page cache.
    EXPECT_EQ(searched(), (Strings{"PA3XYZ", "PE1ALI"}));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Str(records[0], "invoer"), "PA3XYZ");
    ExpectShows(records[0], AsShown("PA3XYZ"), true);
    EXPECT_EQ(Str(records[1], "invoer"), "PE1ALI");
    ExpectShows(records[1], AsShown("PE1ALI"), false);
    EXPECT_EQ(Str(records[2], "invoer"), "PA3XYZ");
    ExpectShows(records[2], AsShown("PA3XYZ"), false);
    EXPECT_EQ(ended.err, "korvex-lookup: volgt 127.0.0.1:" + std::to_string(port) +
                             " (Ctrl+C stopt)\nkorvex-lookup: gestopt; 30 berichten ontvangen\n");
}

TEST_F(Following, TermEndsAnIdleRunCleanlyAndCsvHasItsHeaderFirst) {
    auto tool = follow({"--format", "csv"});
    EXPECT_EQ(tool->readLine(),
              "invoer,Roepnaam,Naam,Adres,Woonplaats,Land,Regio,Telefoon,E-mail,Homepage,Machtiging,"
              "Begin Machtiging,Einde Machtiging,Voornaam,AX-25,Melding EZ/AT,Melding KADOLT,"
              "Melding VERON,Voortgang\r");
    korvex::follow::UdpSender sender(to);
    sender.send("not a message");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tool->sendSignal(SIGTERM);
    const Tool::Ended ended = tool->finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_NE(ended.err.find("gestopt; 1 berichten ontvangen, waarvan 1 genegeerd (1 niet van WSJT-X of JTDX)\n"),
              std::string::npos)
        << ended.err;
    EXPECT_TRUE(searched().empty());
}

// The pause after a search holds the next one; what settles meanwhile
// waits, and only the newest is searched when the pause is over.
TEST_F(Following, PauseHoldsTheNextSearchAndTheNewestCallIsSearchedAfterIt) {
    auto tool = follow({"--format", "json", "--pause", "4"});
    korvex::follow::UdpSender sender(to);
    korvex::follow::Station jtdx(sender, "JTDX");
    type(jtdx, "PA3XYZ");
    ASSERT_FALSE(tool->readLine().empty());
    type(jtdx, "PE1ALI");
    type(jtdx, "PD0NON");
    const json record = json::parse(tool->readLine(), nullptr, false);
    tool->sendSignal(SIGINT);
    EXPECT_EQ(tool->finish().status, 0);
    EXPECT_EQ(Str(record, "invoer"), "PD0NON");
    EXPECT_EQ(searched(), (Strings{"PA3XYZ", "PD0NON"}));
}

TEST_F(Following, TwoSendersOnOnePortAreBothFollowed) {
    auto tool = follow({"--format", "json"});
    korvex::follow::UdpSender sender(to);
    korvex::follow::Station wsjtx(sender, "WSJT-X"), jtdx(sender, "JTDX");
    type(wsjtx, "PA3XYZ");
    EXPECT_FALSE(tool->readLine().empty());
    type(jtdx, "PE1ALI");
    EXPECT_FALSE(tool->readLine().empty());
    type(wsjtx, "PA3XYZ/P");  // unchanged for WSJT-X, but not the record shown
    EXPECT_FALSE(tool->readLine().empty());
    tool->sendSignal(SIGINT);
    EXPECT_EQ(tool->finish().status, 0);
    EXPECT_EQ(searched(), (Strings{"PA3XYZ", "PE1ALI"})) << "the second PA3XYZ from the page cache";
}

TEST_F(Following, APortThatIsTakenIsAUsageErrorWithTheReason) {
    auto first = follow({});
    Tool second(KORVEX_LOOKUP_EXE, withSites({"--follow", std::to_string(port)}));
    const Tool::Ended ended = second.finish();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "korvex-lookup: kan niet luisteren op 127.0.0.1:" + std::to_string(port) +
                             ": de poort is al in gebruik door een ander programma\n");
    first->sendSignal(SIGINT);
    EXPECT_EQ(first->finish().status, 0);
}

// WSJT-X → korvex-lookup → a logbook program: a contact logged with a call
// sign that was never followed is searched, and arrives filled; the
// logbook program's heartbeat gets back to WSJT-X; the contact is written
// to the log and told on a line of its own.
TEST_F(Following, ALoggedContactIsForwardedFilledAndKeptInTheLog) {
    const int logbookPort = FreeUdpPort();
    const int logbookFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(logbookPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(logbookFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const timeval wait{10, 0};
    setsockopt(logbookFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const auto log = dir / "gelogd.adi";
    auto tool = follow({"--format", "json", "--forward", std::to_string(logbookPort), "--log", log.string()});
    korvex::follow::UdpSender sender(to);
    korvex::follow::Station wsjtx(sender, "WSJT-X", 2);
    wsjtx.heartbeat();
    wsjtx.logContact({});
    std::vector<std::string> arrived;
    sockaddr_in from{};
    for (int i = 0; i < 3; ++i) {
        std::string datagram(65536, '\0');
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(logbookFd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        ASSERT_GT(n, 0) << "datagram " << i;
        arrived.push_back(datagram.substr(0, static_cast<std::size_t>(n)));
    }
    // The logbook program's heartbeat, back through the forward.
    sendto(logbookFd, arrived[0].data(), arrived[0].size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    EXPECT_EQ(sender.receive(std::chrono::seconds(5)), std::optional<std::string>(arrived[0]));
    close(logbookFd);
    const json record = json::parse(tool->readLine(), nullptr, false);
    EXPECT_EQ(Str(record, "invoer"), "PA3XYZ");
    const json logged = json::parse(tool->readLine(), nullptr, false);
    tool->sendSignal(SIGINT);
    const Tool::Ended ended = tool->finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(searched(), Strings{"PA3XYZ"});
    EXPECT_EQ(korvex::follow::ReadLoggedDatagram(arrived[1])->value, std::optional<std::string>("J.W. de Vries"));
    EXPECT_NE(korvex::follow::ReadLoggedDatagram(arrived[2])->value->find("<NAME:13>J.W. de Vries"), std::string::npos);
    ASSERT_TRUE(logged.is_object());
    EXPECT_EQ(logged["gelogd"], "PA3XYZ");
    EXPECT_EQ(logged["aangevuld"][0], "NAME");
    EXPECT_NE(Bytes(log).find("<call:6>PA3XYZ"), std::string::npos);
    EXPECT_NE(ended.err.find("stuurt door naar 127.0.0.1:" + std::to_string(logbookPort)), std::string::npos);
}

// A source that holds its answer far longer than a test waits: the
// transfer's time-out too (the answer is let go when the simulator stops).
class ASourceHangs {
public:
    explicit ASourceHangs(SourcesSimulator& simulator, const fs::path& sites) : simulator_(simulator) {
        simulator.setSlowAnswerDelayMs(600'000);
        simulator.setFault(Source::Ezat, Fault::SlowAnswer);
        WriteFile(sites, simulator.sitesIni(600));
    }

    // Waits until the licence registry has been asked for the call sign: the
    // tool then waits in that fetch.
    static void askedFor(const SourcesSimulator& simulator, const std::string& callSign) {
        const auto deadline = std::chrono::steady_clock::now() + kHung;
        while (Asked(simulator, Source::Ezat, "roepnaam") != Strings{callSign} &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), Strings{callSign});
    }

    // What the sources were asked: only the registry, once.
    std::size_t requests() const { return simulator_.requests().size(); }

private:
    SourcesSimulator& simulator_;
};

std::string SignalName(const ::testing::TestParamInfo<int>& info) { return sigabbrev_np(info.param); }

// A signal ends the run at once, the search in flight with it: the fetch
// that waits for the hanging source is cut off, no source is asked after
// it, and nothing is printed for that search. Following ends as it always
// ends, with status 0 and the count of messages.
class FollowingStopped : public Following, public ::testing::WithParamInterface<int> {};

TEST_P(FollowingStopped, AtOnceWhileASourceHoldsItsAnswer) {
    ASourceHangs hangs(simulator, sitesFile);
    auto tool = follow({"--format", "json"});
    korvex::follow::UdpSender sender(to);
    korvex::follow::Station wsjtx(sender, "WSJT-X");
    wsjtx.typeDxCall("PA3XYZ", std::chrono::milliseconds(0));
    ASourceHangs::askedFor(simulator, "PA3XYZ");
    tool->sendSignal(GetParam());
    const Tool::Ended ended = tool->finish();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_NE(ended.err.find("\nkorvex-lookup: gestopt; "), std::string::npos) << ended.err;
    EXPECT_EQ(hangs.requests(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, FollowingStopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalName);

// The other runs end by the signal itself, as a program that is stopped
// does (the shell then stops a loop it runs in), with the output file as it
// was: the call signs given, and a logbook.
struct StoppedRun {
    const char* name;
    Strings arguments;  // behind the sites; "LOG" stands for the logbook
    int signal;
    friend void PrintTo(const StoppedRun& r, std::ostream* os) { *os << r.name; }
};

class RunStopped : public LookupTool, public ::testing::WithParamInterface<StoppedRun> {};

TEST_P(RunStopped, AtOnceWhileASourceHoldsItsAnswerAndLeavesTheOutputFileAsItWas) {
    ASourceHangs hangs(simulator, sitesFile);
    WriteFile(dir / "log.adi", "<CALL:6>PA3XYZ<EOR>\n<CALL:6>PE1ALI<EOR>\n");
    WriteFile(dir / "uit", "oud\n");
    Strings arguments = GetParam().arguments;
    for (auto& argument : arguments) {
        if (argument == "LOG") argument = (dir / "log.adi").string();
    }
    arguments.insert(arguments.end(), {"-o", (dir / "uit").string()});
    Tool tool(KORVEX_LOOKUP_EXE, withSites(arguments));
    ASourceHangs::askedFor(simulator, "PA3XYZ");
    tool.sendSignal(GetParam().signal);
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, -1) << "ended by the signal";
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(Bytes(dir / "uit"), "oud\n");
    EXPECT_EQ(Temporaries(dir), Strings{});
    EXPECT_EQ(hangs.requests(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunStopped,
    ::testing::Values(StoppedRun{"call_signs_interrupted", {"PA3XYZ", "PE1ALI"}, SIGINT},
                      StoppedRun{"call_signs_terminated", {"PA3XYZ", "PE1ALI"}, SIGTERM},
                      StoppedRun{"call_signs_hung_up", {"PA3XYZ", "PE1ALI"}, SIGHUP},
                      StoppedRun{"logbook_interrupted", {"--adif", "LOG", "--format", "adif"}, SIGINT},
                      StoppedRun{"logbook_terminated", {"--adif", "LOG", "--format", "adx"}, SIGTERM},
                      StoppedRun{"logbook_hung_up", {"--adif", "LOG", "--format", "json"}, SIGHUP}),
    [](const ::testing::TestParamInfo<StoppedRun>& info) { return std::string(info.param.name); });

struct FollowUsageCase {
    const char* name;
    Strings arguments;
    std::string message;
};

void PrintTo(const FollowUsageCase& c, std::ostream* os) { *os << c.name; }

class FollowUsage : public LookupTool, public ::testing::WithParamInterface<FollowUsageCase> {};

TEST_P(FollowUsage, ExitsWithStatusTwo) {
    Tool tool(KORVEX_LOOKUP_EXE, withSites(GetParam().arguments));
    const Tool::Ended ended = tool.finish();
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.err, "korvex-lookup: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowUsage,
    ::testing::Values(
        FollowUsageCase{
            "port_zero", {"--follow", "0"}, "--follow verwacht [ADRES:]POORT, zoals 2237 of 239.255.0.1:2237: 0"},
        FollowUsageCase{"host_name",
                        {"--follow", "wsjtx.example:2237"},
                        "--follow verwacht [ADRES:]POORT, zoals 2237 of 239.255.0.1:2237: wsjtx.example:2237"},
        FollowUsageCase{"without_value", {"--follow"}, "--follow verwacht een waarde"},
        FollowUsageCase{"with_call_signs",
                        {"--follow", "2237", "PA3XYZ"},
                        "--follow zoekt de DX-calls op die binnenkomen: geen --adif en geen roepnamen als argument"},
        FollowUsageCase{"with_a_logbook",
                        {"--follow", "2237", "--adif", "-"},
                        "--follow zoekt de DX-calls op die binnenkomen: geen --adif en geen roepnamen als argument"},
        FollowUsageCase{"pasted", {"--follow", "2237", "--paste"}, "--paste gaat niet samen met --follow"},
        FollowUsageCase{"settle_without_follow", {"--settle", "2", "PA3XYZ"}, "--settle geldt alleen bij --follow"},
        FollowUsageCase{"settle_too_long",
                        {"--follow", "2237", "--settle", "61"},
                        "--settle verwacht een aantal seconden van 0 tot 60, met hoogstens drie decimalen: 61"},
        FollowUsageCase{
            "forward_without_follow", {"--forward", "2238", "PA3XYZ"}, "--forward en --log gelden alleen bij --follow"},
        FollowUsageCase{
            "log_without_follow", {"--log", "x.adi", "PA3XYZ"}, "--forward en --log gelden alleen bij --follow"},
        FollowUsageCase{"forward_to_itself",
                        {"--forward", "2237", "--follow", "2237"},
                        "--forward naar het adres van --follow stuurt elk bericht eindeloos rond: 127.0.0.1:2237"},
        FollowUsageCase{"forward_nowhere",
                        {"--follow", "2237", "--forward", "logbook.example:2238"},
                        "--forward verwacht [ADRES:]POORT, zoals 2238 of 127.0.0.1:2238: logbook.example:2238"},
        FollowUsageCase{"forward_nine_times",
                        {"--follow",  "2237", "--forward", "1", "--forward", "2", "--forward", "3", "--forward", "4",
                         "--forward", "5",    "--forward", "6", "--forward", "7", "--forward", "8", "--forward", "9"},
                        "--forward hooguit 8 keer"},
        FollowUsageCase{"charset_without_forward",
                        {"--follow", "2237", "--charset", "utf-8"},
                        "--charset geldt alleen bij --format adif, --forward of --log"}),
    [](const ::testing::TestParamInfo<FollowUsageCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The page cache.

struct CacheRun {
    const char* name;
    Strings first;    // the run that may fill the cache (a full search of PA3XYZ)
    Strings second;   // the next run
    bool askedAgain;  // the second run asks the sources
    friend void PrintTo(const CacheRun& c, std::ostream* os) { *os << c.name; }
};

class CacheChoices : public LookupTool, public ::testing::WithParamInterface<CacheRun> {};

// Call signs given ask the sources and keep their answers; --cache use
// takes what is kept; off keeps nothing; a logbook reads the cache.
TEST_P(CacheChoices, ReadAndKeepAsTheRunSays) {
    const CacheRun& c = GetParam();
    WriteFile(dir / "log.adi", "<CALL:6>PA3XYZ<EOR>");
    const auto withLog = [&](Strings args) {
        for (std::string& a : args) {
            if (a == "{log}") a = (dir / "log.adi").string();
        }
        return args;
    };
    const Tool::Ended first = run(withLog(c.first));
    EXPECT_EQ(first.status, 0);
    simulator.clearRequests();
    const Tool::Ended second = run(withLog(c.second));
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), c.askedAgain ? Strings{"PA3XYZ"} : Strings{});
    EXPECT_EQ(second.out, first.out) << "the same record";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CacheChoices,
    ::testing::Values(CacheRun{"CallSignsRefresh", {"PA3XYZ"}, {"PA3XYZ"}, true},
                      CacheRun{"UseReads", {"PA3XYZ"}, {"--cache", "use", "PA3XYZ"}, false},
                      CacheRun{"OffKeepsNothing", {"--cache", "off", "PA3XYZ"}, {"--cache=use", "PA3XYZ"}, true},
                      CacheRun{"RefreshAsksAgain", {"PA3XYZ"}, {"--cache", "refresh", "PA3XYZ"}, true},
                      CacheRun{"ALogbookReads", {"PA3XYZ"}, {"--adif", "{log}", "--format", "text"}, false},
                      CacheRun{"ALogbookRefreshedAsksAgain",
                               {"PA3XYZ"},
                               {"--adif", "{log}", "--format", "text", "--cache", "refresh"},
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// With HOURS=0 nothing is kept: the next run asks again.
TEST_F(LookupTool, NoHoursKeepNothing) {
    WriteFile(sitesFile, simulator.sitesIni(2) + "[CACHE]\nHOURS=0\n");
    run({"PA3XYZ"});
    simulator.clearRequests();
    run({"--cache", "use", "PA3XYZ"});
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), Strings{"PA3XYZ"});
    EXPECT_FALSE(fs::exists(fs::path(getenv("XDG_CACHE_HOME")) / "korvex" / "pages.sqlite"));
}

// A search that the cache answers whole waits for no pause: with an hour
// between searches that ask, the stations of a logbook that the cache
// answers follow a new one at once (a run that waited would not end before
// the test gives up on it).
TEST_F(LookupTool, WhatTheCacheAnswersWaitsForNoPause) {
    WriteFile(dir / "log.adi", "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR><CALL:6>PE1ALI<EOR>");
    EXPECT_EQ(run({"--adif", (dir / "log.adi").string(), "--format", "text"}).status, 0);
    WriteFile(dir / "again.adi", "<CALL:6>PD0NON<EOR><CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR><CALL:6>PE1ALI<EOR>");
    simulator.clearRequests();
    const Tool::Ended again = run({"--pause", "3600", "--adif", (dir / "again.adi").string(), "--format", "json"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(JsonLines(again.out).size(), 4u);
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), Strings{"PD0NON"});
}

// A search whose first page is kept starts at once, but a source it asks
// after all (one that failed before) waits until the pause after the last
// search that asked: a request of the test's own, half a second after the
// first record, comes before it. Nothing is measured: the order of the
// simulator's log tells.
TEST_F(LookupTool, ASourceThatTheCacheDoesNotAnswerWaitsForThePause) {
    WriteFile(dir / "logboek.adi", "<CALL:6>PA3XYZ<EOR><CALL:6>PE1ALI<EOR>");
    simulator.setFault(Source::Telefoongids, Fault::ServerError500);
    EXPECT_EQ(run({"--adif", (dir / "logboek.adi").string(), "--format", "adif"}).status, 0);
    simulator.setFault(Source::Telefoongids, Fault::None);
    simulator.clearRequests();

    runWithARequestInThePause(dir / "logboek.adi");

    Strings order;
    for (const auto& r : simulator.requests()) order.push_back(korvex::simulator::SourceName(r.source));
    EXPECT_EQ(order, (Strings{"telefoongids", "vrza", "telefoongids"}))
        << "only the phone directory is asked, once for each station";
}

TEST_F(LookupTool, CacheClearEmptiesTheStoreSoThatTheNextRunAsksAgain) {
    run({"PA3XYZ", "PE1ALI"});
    const fs::path store = fs::path(getenv("XDG_CACHE_HOME")) / "korvex" / "pages.sqlite";
    ASSERT_TRUE(fs::exists(store));
    WriteFile(fs::path(store.string() + ".aside-20260101-120000"), "opzij");
    Tool clear(KORVEX_LOOKUP_EXE, {"--cache", "clear"});
    const Tool::Ended cleared = clear.finish();
    EXPECT_EQ(cleared.status, 0);
    EXPECT_EQ(cleared.out, "");
    EXPECT_EQ(cleared.err, "korvex-lookup: paginacache " + store.string() +
                               " geleegd: 9 pagina's, 1 opzijgezet of onvoltooid bestand verwijderd\n");
    EXPECT_FALSE(fs::exists(store.string() + ".aside-20260101-120000"));
    simulator.clearRequests();
    run({"--cache", "use", "PA3XYZ"});
    EXPECT_EQ(Asked(simulator, Source::Ezat, "roepnaam"), Strings{"PA3XYZ"});
}

// A store that cannot be used is told once on standard error, and the
// searches answer from the sources.
TEST_F(LookupTool, AStoreThatIsNoStoreIsSetAsideWithOneLine) {
    const fs::path store = fs::path(getenv("XDG_CACHE_HOME")) / "korvex" / "pages.sqlite";
    fs::create_directories(store.parent_path());
    WriteFile(store, std::string(10000, '?'));
    const Tool::Ended ended = run({"--format", "json", "--cache", "use", "PA3XYZ", "PE1ALI"});
    EXPECT_EQ(ended.status, 0);
    const auto records = JsonLines(ended.out);
    ASSERT_EQ(records.size(), 2u);
    ExpectShows(records[0], AsShown("PA3XYZ"), true);
    EXPECT_EQ(ended.err.rfind("korvex-lookup: de paginacache " + store.string() +
                                  " is onbruikbaar (file is not a database) en is opzijgezet als pages.sqlite.aside-",
                              0),
              0u)
        << ended.err;
    EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << ended.err;
}

}  // namespace
