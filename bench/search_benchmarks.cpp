// Whole searches: korvex-lookup against the sources simulator, beside a
// plain libcurl client that makes exactly the same requests (checked byte
// for byte through a recording relay), both as whole processes, in turns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchmarks.hpp"
#include "bench/processes.hpp"
#include "bench/table.hpp"
#include "tests/support/recording_relay.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::bench {

namespace {

namespace fs = std::filesystem;

// The simulator, its sites files and the call-sign lists, made once. The
// simulator runs as a process of its own, as a server would; it is started
// afresh for another delay of its answers.
class SearchSetup {
public:
    static SearchSetup& Get() {
        static SearchSetup setup;
        return setup;
    }

    ~SearchSetup() {
        relay_.reset();
        simulator_.reset();
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    // Serves with every answer held delayMs.
    void serve(int delayMs) {
        if (simulator_ != nullptr && delayMs == delayMs_) return;
        relay_.reset();
        simulator_.reset();
        const fs::path sites = directory_ / "sites.ini";
        fs::remove(sites);
        simulator_ = std::make_unique<Child>(Spawn{{KORVEX_SIMULATOR_EXE, "--port", "0", "--delay-ms",
                                                    std::to_string(delayMs), "--write-sites", sites.string()},
                                                   "/dev/null",
                                                   (directory_ / "simulator.log").string(),
                                                   {}});
        delayMs_ = delayMs;
        std::string ini;
        for (int wait = 0; wait < 500 && ini.find("[TRANSFER]") == std::string::npos; ++wait) {
            usleep(10000);
            std::ifstream in(sites);
            ini.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::size_t key = ini.find("EZAT=");
        if (key == std::string::npos) throw std::runtime_error("the sources simulator did not start");
        host_ = ini.substr(key + 5, ini.find('\n', key) - key - 5);
        relay_ = std::make_unique<testing::RecordingRelay>(std::stoi(host_.substr(host_.find(':') + 1)));
        std::string relayed = ini;
        for (std::size_t at; (at = relayed.find(host_)) != std::string::npos;) {
            relayed.replace(at, host_.size(), relay_->host());
        }
        std::ofstream(sitesRelay_) << relayed;
    }

    // N call signs, one per line: the simulator's own, over and over.
    fs::path callSigns(int count) {
        const fs::path file = directory_ / ("callsigns-" + std::to_string(count) + ".txt");
        if (!fs::exists(file)) {
            std::vector<std::string> known;
            for (const auto& info : simulator::callSigns()) {
                if (!info.cycle && info.callSign.find(' ') == std::string::npos) known.push_back(info.callSign);
            }
            std::ofstream out(file);
            for (int i = 0; i < count; ++i) out << known[static_cast<std::size_t>(i) % known.size()] << '\n';
        }
        return file;
    }

    // Without a pause between searches: the simulator is no public service.
    // What the timed runs write goes to /dev/null; the runs through the
    // relay keep it, for a look when one fails.
    Spawn lookup(int count, bool throughRelay) {
        return Spawn{{KORVEX_LOOKUP_EXE, "--pause", "0", "--sites",
                      (throughRelay ? sitesRelay_ : directory_ / "sites.ini").string()},
                     callSigns(count).string(),
                     throughRelay ? (directory_ / "lookup.out").string() : "/dev/null",
                     {}};
    }

    Spawn plainClient(int count, bool throughRelay) {
        return Spawn{{KORVEX_PLAIN_CLIENT_EXE, throughRelay ? relay_->host() : host_, script(count).string()},
                     "/dev/null",
                     throughRelay ? (directory_ / "plain.out").string() : "/dev/null",
                     {}};
    }

    // The plain client's script for the requests that korvex-lookup makes
    // for count call signs, checked to send the very same bytes. Made with
    // answers that are not held.
    fs::path script(int count) {
        const fs::path file = directory_ / ("requests-" + std::to_string(count) + ".txt");
        if (fs::exists(file)) return file;
        serve(0);
        relay_->clear();
        Run(lookup(count, true));
        const std::vector<std::string> korvex = relay_->requests();
        std::ofstream(file, std::ios::binary) << Script(korvex);
        relay_->clear();
        Run(plainClient(count, true));
        if (relay_->requests() != korvex) {
            fs::remove(file);
            throw std::runtime_error("the plain client does not send the requests of korvex-lookup");
        }
        return file;
    }

private:
    SearchSetup() {
        char name[] = "/tmp/korvex-bench-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("no temporary directory");
        directory_ = name;
        sitesRelay_ = directory_ / "sites-relay.ini";
    }

    // Each raw request as the plain client's script writes it: what libcurl
    // adds by itself (Host, Accept, the form body's length and type) is left
    // out, a User-Agent in libcurl's own form becomes its option, any other
    // header line is passed as it stands.
    static std::string Script(const std::vector<std::string>& requests) {
        std::string script;
        for (const std::string& raw : requests) {
            const std::size_t headEnd = raw.find("\r\n\r\n");
            std::istringstream head(raw.substr(0, headEnd + 2));
            std::string line;
            std::getline(head, line);
            line.pop_back();  // CR
            const std::string method = line.substr(0, line.find(' '));
            const std::string target = line.substr(method.size() + 1, line.rfind(' ') - method.size() - 1);
            script += method + " " + target + "\n";
            while (std::getline(head, line)) {
                line.pop_back();
                if (line.rfind("Host: ", 0) == 0 || line == "Accept: */*" || line.rfind("Content-Length: ", 0) == 0 ||
                    line == "Content-Type: application/x-www-form-urlencoded") {
                    continue;
                }
                script += (line.rfind("User-Agent: ", 0) == 0 ? "A " + line.substr(12) : "H " + line) + "\n";
            }
            const std::string body = raw.substr(headEnd + 4);
            if (!body.empty()) script += "B " + body + "\n";
            script += "\n";
        }
        return script;
    }

    fs::path directory_;
    std::unique_ptr<Child> simulator_;
    int delayMs_ = 0;
    std::string host_;  // "127.0.0.1:PORT" of the simulator
    std::unique_ptr<testing::RecordingRelay> relay_;
    fs::path sitesRelay_;
};

// "1 call sign", "10,000 call signs".
std::string CallSignsText(int count) { return Grouped(count) + (count == 1 ? " call sign" : " call signs"); }

// korvex-lookup and the plain client in turns, rounds times each; the
// medians and their ratio.
void Search(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int delayMs = static_cast<int>(state.range(1));
    const int rounds = static_cast<int>(state.range(2));
    auto& setup = SearchSetup::Get();
    for (auto _ : state) {
        try {
            setup.script(count);
            setup.serve(delayMs);
            std::vector<double> korvex, plain;
            for (int round = 0; round < rounds; ++round) {
                if (round % 2 == 0) korvex.push_back(Run(setup.lookup(count, false)).seconds);
                plain.push_back(Run(setup.plainClient(count, false)).seconds);
                if (round % 2 == 1) korvex.push_back(Run(setup.lookup(count, false)).seconds);
            }
            const double k = Median(korvex), p = Median(plain);
            state.counters["korvex_s"] = k;
            state.counters["plain_s"] = p;
            const double ratio = k / p;
            const double goal = delayMs == 0 ? 1.05 : 1.01;
            AddRow({"korvex-lookup, " + CallSignsText(count) + ", whole process, server delay " +
                        std::to_string(delayMs) + " ms per request",
                    Seconds(k), "plain libcurl client, one reused handle, the same requests: " + Seconds(p), ratio,
                    "≤ " + Times(goal), ratio <= goal});
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

// The peak resident set of korvex-lookup over growing numbers of call
// signs, beside that of one call sign (argument 0: one call sign only).
void PeakRss(benchmark::State& state) {
    auto& setup = SearchSetup::Get();
    for (auto _ : state) {
        try {
            setup.serve(0);
            std::map<int, long> peak;
            for (const int count : {1, 100, 1000, 10000}) {
                if (count > 1 && state.range(0) == 0) break;
                peak[count] = RunWatchingPeak(setup.lookup(count, false)).peakRssKiB;
            }
            for (const auto& [count, kib] : peak) {
                if (count == 1) continue;
                const double ratio = static_cast<double>(kib) / static_cast<double>(peak[1]);
                AddRow({"Peak RSS of korvex-lookup, " + CallSignsText(count), Mebibytes(static_cast<double>(kib)),
                        "the same for 1 call sign: " + Mebibytes(static_cast<double>(peak[1])), ratio, "flat (≤ 1.05×)",
                        ratio <= 1.05});
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

}  // namespace

void RegisterSearchBenchmarks(bool smoke) {
    struct Case {
        int count, delayMs, rounds;
    };
    const std::vector<Case> cases =
        smoke ? std::vector<Case>{{1, 0, 1}} : std::vector<Case>{{1, 0, 41}, {1000, 0, 9}, {1, 20, 21}, {1000, 20, 1}};
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark("Search", &Search)
            ->Args({c.count, c.delayMs, c.rounds})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("PeakRss", &PeakRss)->Arg(smoke ? 0 : 1)->Iterations(1);
}

}  // namespace korvex::bench
