// The logbook run: a log of 100,000 contacts with a few thousand stations
// read, filled from a table and written, as ADI and as ADX, by
// korvex-logbook-run as a process of its own, in turns with a plain copy
// of the same file: throughput and peak resident set of both.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchmarks.hpp"
#include "bench/processes.hpp"
#include "bench/table.hpp"
#include "tests/support/temp_directory.hpp"

namespace korvex::bench {

namespace {

namespace fs = std::filesystem;

// Times korvex-logbook-run from outside as child processes, so that start-up, reading and writing
// all count. Registration passes contacts, stations and turns to the benchmark, which makes an ADI
// log, converts it to ADX and lets fill and copy take turns on each form. Median times and highest
// peaks go into the table through AddRow. The time Google Benchmark itself reports also covers
// make and convert, so the table rows carry the figures that count.
Spawn Tool(std::vector<std::string> args) {
    args.insert(args.begin(), KORVEX_LOGBOOK_RUN_EXE);
    return Spawn{args, "/dev/null", "/dev/null", {}};
}

// Arguments: contacts, stations, turns.
void Logbook(benchmark::State& state) {
    const long contacts = state.range(0), stations = state.range(1);
    const int turns = static_cast<int>(state.range(2));
    for (auto _ : state) {
        try {
            testing::TempDirectory files;
            const std::string adi = (files / "log.adi").string(), adx = (files / "log.adx").string(),
                              out = (files / "out").string();
            Run(Tool({"make", std::to_string(contacts), std::to_string(stations), adi}));
            // make writes ADI only, so the ADX input has to be derived from it before the loop
            // reads its size.
            Run(Tool({"convert", adi, adx}));
            for (const auto& [form, in, goal] : {std::tuple{"adif", adi, 100e6}, std::tuple{"adx", adx, 50e6}}) {
                // Throughput counts the bytes of the input for both programs, not those of the
                // filled output.
                const double bytes = static_cast<double>(fs::file_size(in));
                std::vector<double> fill, copy;
                long fillPeak = 0, copyPeak = 0;
                for (int turn = 0; turn < turns; ++turn) {
                    // Taking turns spreads a slow spell of the machine over both programs; each
                    // overwrites the same out file.
                    const Child::Exit filled = RunWatchingPeak(Tool({"fill", form, in, out}));
                    const Child::Exit copied = RunWatchingPeak(Tool({"copy", in, out}));
                    fill.push_back(filled.seconds);
                    copy.push_back(copied.seconds);
                    fillPeak = std::max(fillPeak, filled.peakRssKiB);
                    copyPeak = std::max(copyPeak, copied.peakRssKiB);
                }
                // For example, 30e6 bytes at a median of 0.25 s is 120e6 bytes per second, which
                // meets the 100e6 goal for ADI.
                const double korvex = bytes / Median(fill), plain = bytes / Median(copy);
                // form is a const char*, so it is compared as a std::string; == on the pointers
                // would compare addresses.
                const std::string what = std::string(form == std::string("adif") ? "ADI" : "ADX") + ", " +
                                         Grouped(contacts) + " contacts (" + Megabytes(bytes) + ", " +
                                         Grouped(stations) + " stations, two of three Dutch)";
                AddRow({"Logbook read, filled from a table and written as " + what + ", whole process",
                        Throughput(korvex), "plain copy of the same file: " + Throughput(plain), korvex / plain,
                        "≥ " + Throughput(goal), korvex >= goal});
                // Here a lower ratio is better, unlike the throughput row. Peaks are in KiB, so
                // the limit of 32 MiB is 32768.
                AddRow({"Peak RSS of that logbook run (" + std::string(form) + ")",
                        Mebibytes(static_cast<double>(fillPeak)),
                        "plain copy: " + Mebibytes(static_cast<double>(copyPeak)),
                        static_cast<double>(fillPeak) / static_cast<double>(copyPeak), "≤ 32 MiB",
                        fillPeak <= 32 * 1024});
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

}  // namespace

void RegisterLogbookBenchmarks(bool smoke) {
    // The three Args arrive as range(0) to range(2). One iteration is enough, as the turns repeat
    // the work inside it.
    benchmark::RegisterBenchmark("Logbook", &Logbook)
        ->Args(smoke ? std::vector<std::int64_t>{1000, 100, 1} : std::vector<std::int64_t>{100000, 3000, 9})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace korvex::bench
