// The benchmarks, registered with Google Benchmark by group. smoke: each
// once, on the smallest inputs, as the test suite runs them.
#pragma once

namespace korvex::bench {

void RegisterPageBenchmarks(bool smoke);
void RegisterSearchBenchmarks(bool smoke);
void RegisterWindowBenchmarks(bool smoke);
void RegisterLogbookBenchmarks(bool smoke);
void RegisterCacheBenchmarks(bool smoke);
void RegisterForwardBenchmarks(bool smoke);

}  // namespace korvex::bench
