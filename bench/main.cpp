// korvex_bench [--smoke] [Google Benchmark options]: runs every benchmark
// and prints one table, each figure beside its baseline of the same run.
// The window benchmarks need an X server (run under xvfb-run).
//
// --smoke runs each benchmark once on its smallest input: a check that they
// build and run, not a measurement.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/benchmarks.hpp"
#include "bench/table.hpp"

namespace korvex::bench {

namespace {

// Runs the registered benchmarks, gathers their figures by name and prints the table. The
// Collector is the reporter that Google Benchmark calls with finished runs; AddPageRows then looks
// up its results by full run name, so it must come after the run and before PrintTable. Those
// names tie this code to the registrations: when one changes there, its row silently disappears
// here. The exit code tells whether a benchmark failed, not whether a goal was met.
struct Result {
    double seconds = 0;  // per iteration
    double bytesPerSecond = 0;
};

// What went wrong in a run, nothing when it ran. Google Benchmark 1.8 and
// later report a SkipWithError as a skip with its message.
template <typename BenchmarkRun>
std::optional<std::string> Failure(const BenchmarkRun& run) {
    // The branch is chosen at compile time. This works only because the run's type is a template
    // parameter: the branch naming a member the library lacks is then never instantiated.
    if constexpr (requires { run.skipped; }) {
        if (run.skipped) return run.skip_message;
    } else {
        if (run.error_occurred) return run.error_message;
    }
    return std::nullopt;
}

// Keeps every run by name and tells on standard error how far it is.
class Collector : public benchmark::BenchmarkReporter {
public:
    // Returning false would keep the benchmarks from running.
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The name includes arguments and settings, such as
            // /1048576/iterations:50/manual_time.
            const std::string name = run.benchmark_name();
            if (const auto failure = Failure(run)) {
                std::cerr << name << ": " << *failure << "\n";
                failed = true;
                // A failed run stores no result, so the rows that need it are left out rather than
                // filled with zeros.
                continue;
            }
            Result result;
            // The adjusted time is per iteration in the run's own unit: 250 in milliseconds
            // divided by 1000 gives 0.25 s.
            result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // This counter exists only for benchmarks that set their processed bytes; for the
            // others the figure stays 0.
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end()) result.bytesPerSecond = bytes->second.value;
            // The cold page runs report a median, which replaces the mean because single disturbed
            // runs hardly move it.
            const auto median = run.counters.find("median_s");
            if (median != run.counters.end()) result.seconds = median->second.value;
            results[name] = result;
            std::cerr << name << ": " << Seconds(result.seconds) << "\n";
        }
    }

    std::map<std::string, Result> results;
    bool failed = false;
};

// KB and MB are powers of 1024 here. Any size not listed reads as 10 MB, so pass only the four
// sizes of the page benchmarks.
const char* SizeText(long bytes) {
    switch (bytes) {
        case 1 << 10:
            return "1 KB";
        case 100 << 10:
            return "100 KB";
        case 1 << 20:
            return "1 MB";
        default:
            return "10 MB";
    }
}

// The rows of the page benchmarks, from the runs that were made.
void AddPageRows(const std::map<std::string, Result>& results) {
    // The pointer stays valid because the map is not changed while the rows are made.
    const auto find = [&](const std::string& name) -> const Result* {
        const auto it = results.find(name);
        return it == results.end() ? nullptr : &it->second;
    };
    const std::string mb1 = std::to_string(1 << 20), mb10 = std::to_string(10 << 20);
    for (const auto& [name, what] : {std::pair{"Parser/registry", "Licence registry page"},
                                     {"Parser/database", "Amateur database page"},
                                     {"Parser/callbook", "Association answer (read, decoded, cut)"},
                                     {"Parser/phone_directory", "Phone directory page"},
                                     {"Decoder/one_pass", "Character-reference decoding"}}) {
        // The suffixes must match the Iterations(50) and UseManualTime() of the cold registration.
        const std::string cold = std::string(name) + "/cold/";
        const Result* one = find(cold + mb1 + "/iterations:50/manual_time");
        const Result* ten = find(cold + mb10 + "/iterations:50/manual_time");
        // With --smoke no cold runs are registered, so these rows are skipped.
        if (one == nullptr || ten == nullptr) continue;
        std::string warm;
        for (const long size : {1L << 10, 100L << 10, 1L << 20, 10L << 20}) {
            if (const Result* r = find(std::string(name) + "/" + std::to_string(size))) {
                warm += std::string(warm.empty() ? "" : ", ") + SizeText(size) + " " + Seconds(r->seconds);
            }
        }
        // Ten times the bytes should take about ten times as long. 2 ms against 21 ms gives 10.5
        // and passes; quadratic work would come near 100.
        const double ratio = ten->seconds / one->seconds;
        AddRow({std::string(what) + ", 10 MB against 1 MB, page in no cache (in cache: " + warm + ")",
                "10 MB: " + Seconds(ten->seconds), "1 MB: " + Seconds(one->seconds), ratio, "≤ 11× (linear)",
                ratio <= 11});
    }
    if (const Result* fast = find("Decoder/one_pass/" + mb1)) {
        if (const Result* rows = find("Decoder/row_by_row/" + mb1)) {
            // The goal is an absolute speed; the ratio to the baseline is shown but not judged.
            AddRow({"Character-reference decoding, 1 MB page dense with references", Throughput(fast->bytesPerSecond),
                    "the 29 rows applied one after the other: " + Throughput(rows->bytesPerSecond),
                    fast->bytesPerSecond / rows->bytesPerSecond, "≥ 500 MB/s", fast->bytesPerSecond >= 500e6});
        }
    }
    if (const Result* fast = find("Codec/windows1252_to_utf8/" + mb1)) {
        if (const Result* plain = find("Codec/byte_by_byte/" + mb1)) {
            AddRow({"Windows-1252 → UTF-8, 1 MB of mostly ASCII", Throughput(fast->bytesPerSecond),
                    "byte by byte: " + Throughput(plain->bytesPerSecond), fast->bytesPerSecond / plain->bytesPerSecond,
                    "≥ 1 GB/s", fast->bytesPerSecond >= 1e9});
        }
    }
    // Only the read loop sets its own time, so only its name ends in manual_time.
    if (const Result* loop = find("ReadLoop/callbook_answer/" + mb10 + "/manual_time")) {
        if (const Result* copy = find("ReadLoop/chunk_copy/" + mb10)) {
            // This row has no goal, hence the empty text and the fixed true. The ratio divides
            // times, so higher means slower.
            AddRow({"Association answer of 10 MB read in chunks of 1024 with the pump after each, decoded and cut",
                    Seconds(loop->seconds), "10 MB appended in chunks of 1024: " + Seconds(copy->seconds),
                    loop->seconds / copy->seconds, "", true});
        }
    }
}

}  // namespace

}  // namespace korvex::bench

int main(int argc, char** argv) {
    bool smoke = false;
    std::vector<char*> args;
    // --smoke is taken out first, as Google Benchmark would report it as unrecognized. Starting at
    // 0 keeps the program name in front, where Initialize expects it.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        else args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Initialize removes the options it knows and lowers count, so whatever remains beyond the
    // program name is an error.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    korvex::bench::RegisterPageBenchmarks(smoke);
    korvex::bench::RegisterSearchBenchmarks(smoke);
    korvex::bench::RegisterWindowBenchmarks(smoke);
    korvex::bench::RegisterLogbookBenchmarks(smoke);
    korvex::bench::RegisterCacheBenchmarks(smoke);
    korvex::bench::RegisterForwardBenchmarks(smoke);

    korvex::bench::Collector collector;
    // Returns after the last run, so the collector is complete when the page rows are made.
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    korvex::bench::AddPageRows(collector.results);
    korvex::bench::PrintTable();
    return collector.failed ? 1 : 0;
}
