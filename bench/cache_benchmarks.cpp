// The page cache: a logbook filled a second time by korvex-lookup (a
// process of its own, against the sources simulator, paced as a user runs
// it), and a station selected again while the window follows WSJT-X (the
// window as main puts it together, in this process).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchmarks.hpp"
#include "bench/processes.hpp"
#include "bench/table.hpp"
#include "cache/cached_curl_transfers.hpp"
#include "cache/cached_searches.hpp"
#include "follow/follower.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/follow-sender/sender.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "ui/follow_control.hpp"
#include "ui/frmKorvex.hpp"
#include "ui/qt_dialogs.hpp"
#include "ui/qt_event_loop.hpp"

namespace korvex::bench {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The simulator's log line of a request without its status: what was asked.
std::string Asked(const std::string& line) { return line.substr(0, line.rfind(' ')); }

// Arguments: contacts, the pause in milliseconds.
void SecondFill(benchmark::State& state) {
    const long contacts = state.range(0);
    char pause[16];
    std::snprintf(pause, sizeof pause, "%.3f", static_cast<double>(state.range(1)) / 1000);
    for (auto _ : state) {
        try {
            testing::TempDirectory dir;
            const fs::path sites = dir / "sites.ini", log = dir / "simulator.log", book = dir / "logboek.adi";
            Child simulator(
                Spawn{{KORVEX_SIMULATOR_EXE, "--write-sites", sites.string()}, "/dev/null", log.string(), {}});
            const auto written = [&] {
                const auto lines = Lines(sites);
                return std::any_of(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.starts_with("TIMEOUT="); });
            };
            for (int wait = 0; wait < 500 && !written(); ++wait) usleep(10000);
            if (!written()) throw std::runtime_error("the sources simulator did not start");
            Run(Spawn{{"/bin/sh", KORVEX_SAMPLE_LOGBOOK, std::to_string(contacts)}, "/dev/null", book.string(), {}});
            // A cache of its own, empty at the first fill.
            const Spawn fill{{KORVEX_LOOKUP_EXE, "--sites", sites.string(), "--pause", pause, "--adif", book.string(),
                              "--format", "adif"},
                             "/dev/null",
                             (dir / "filled.adi").string(),
                             {"XDG_CACHE_HOME=" + (dir / "cache").string()}};
            const std::size_t before = Lines(log).size();
            const double first = Run(fill).seconds;
            const std::vector<std::string> firstLog = Lines(log);
            const double second = Run(fill).seconds;
            const std::vector<std::string> secondLog = Lines(log);

            // Every request of the second fill was one that failed the first time.
            std::set<std::string> failed;
            for (std::size_t i = before; i < firstLog.size(); ++i) {
                if (!firstLog[i].ends_with(" 200")) failed.insert(Asked(firstLog[i]));
            }
            bool onlyFailed = true;
            for (std::size_t i = firstLog.size(); i < secondLog.size(); ++i) {
                onlyFailed = onlyFailed && failed.count(Asked(secondLog[i])) > 0;
            }
            const std::string what = "korvex-lookup --adif --pause " + std::string(pause) +
                                     ", scripts/sample-logbook " + std::to_string(contacts) +
                                     " against the simulator, filled again";
            AddRow({what + ": whole process", Seconds(second), "the first fill, the cache empty: " + Seconds(first),
                    second / first, "≤ 0.02×", second / first <= 0.02});
            AddRow({what + ": source requests", std::to_string(secondLog.size() - firstLog.size()),
                    "the first fill: " + std::to_string(firstLog.size() - before) +
                        ", of which failed: " + std::to_string(failed.size()),
                    std::nullopt, "only those that failed the first time", onlyFailed});
            simulator.kill();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

class NoEditor : public TextEditor {
public:
    void open(const std::filesystem::path&) override {}
};

class NoShell : public Shell {
public:
    void Open(const Text&) override {}
};

// The window as main puts it together, over the page cache in a store of
// its own, following on a free port of 127.0.0.1.
struct FollowingWindow {
    FollowingWindow(const Sites& sites, const fs::path& dir)
        : transfers(loop, TransferOptions{2000, 5000}, sites,
                    cache::MakePageStore(sites, dir / "cache" / "pages.sqlite", {})),
          form(Ports{transfers.inet1(), transfers.inet(), loop, dialogs, shell}, sites),
          searches(form, transfers.cache()),
          window(form, editor, FilePlaces{dir / "korvex.ini", dir / "return.txt", dir / "sites.ini"}),
          control(window, form, dir / "korvex.ini", [this](const Text& call) { searches.typeReading(call); }) {
        dialogs.setWindow(&window);
        progress = form.weergave.lblVoortgang.observe([this](const Text& text) {
            if (text == "Zoeken gereed") ended = Clock::now();
        });
    }

    QtEventLoop loop;
    QtDialogs dialogs;
    NoShell shell;
    NoEditor editor;
    cache::CachedCurlTransfers transfers;
    Form form;
    cache::CachedSearches searches;
    frmKorvex window;
    FollowControl control;
    Clock::time_point ended{};
    Subscription progress;
};

// Runs the window's events until done holds; false when it does not
// within the limit.
bool RunEvents(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The DX call typed into WSJT-X key by key; how long after the settle time
// (after its last key) the window shows its record.
double Selected(FollowingWindow& w, follow::Station& wsjtx, const std::string& call, std::chrono::milliseconds settle) {
    Clock::time_point standing;
    for (std::size_t n = 1; n <= call.size(); ++n) {
        if (n > 1) RunEvents([until = standing + std::chrono::milliseconds(30)] { return Clock::now() >= until; });
        wsjtx.status(call.substr(0, n));
        standing = Clock::now();
    }
    if (!RunEvents([&] { return w.ended > standing && !w.form.searching() && w.form.HuidigeRoepnaam == call; })) {
        throw std::runtime_error("the window did not search " + call);
    }
    return std::chrono::duration<double>(w.ended - standing - settle).count();
}

// Arguments: rounds, the settle time in milliseconds. Each round a window
// of its own with an empty cache: PA3XYZ selected (asked of the
// simulator), then PE1ALI, then PA3XYZ again.
void Reselected(benchmark::State& state) {
    // Qt's offscreen platform: what is measured is the record in the
    // window's labels, not the painting of an X server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "korvex_bench";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const auto kSettle = std::chrono::milliseconds(state.range(1));
    for (auto _ : state) {
        try {
            simulator::SourcesSimulator sim;
            sim.setKeepRequests(true);
            sim.start(0);
            const Sites sites = ParseSites(sim.sitesIni(5), "sites.ini");
            std::vector<double> first, again;
            for (int round = 0; round < state.range(0); ++round) {
                testing::TempDirectory dir;
                FollowingWindow w(sites, dir.path());
                w.window.show();
                follow::Endpoint any;
                any.port = 0;
                if (!w.control.apply(FollowSetting{true, any, kSettle, {}}, false)) throw std::runtime_error("no port");
                follow::UdpSender sender(w.control.follower()->endpoint());
                follow::Station wsjtx(sender);
                wsjtx.heartbeat();
                RunEvents([&] { return !w.control.follower()->senders().empty(); });
                first.push_back(Selected(w, wsjtx, "PA3XYZ", kSettle));
                Selected(w, wsjtx, "PE1ALI", kSettle);
                const std::size_t asked = sim.requests().size();
                again.push_back(Selected(w, wsjtx, "PA3XYZ", kSettle));
                if (sim.requests().size() != asked) throw std::runtime_error("PA3XYZ was asked again");
            }
            const double a = Median(again), f = Median(first);
            AddRow({"The window following WSJT-X, a station selected again: its record shown after the settle time (" +
                        Seconds(static_cast<double>(state.range(1)) / 1000) + "), from the page cache",
                    Seconds(a), "the first time, asked of the simulator: " + Seconds(f), a / f, "≤ 20 ms", a <= 0.020});
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

}  // namespace

void RegisterCacheBenchmarks(bool smoke) {
    benchmark::RegisterBenchmark("SecondFill", &SecondFill)
        ->Args(smoke ? std::vector<std::int64_t>{30, 0} : std::vector<std::int64_t>{300, 1000})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Reselected", &Reselected)
        ->Args(smoke ? std::vector<std::int64_t>{1, 100} : std::vector<std::int64_t>{9, 1500})
        ->Iterations(1);
}

}  // namespace korvex::bench
