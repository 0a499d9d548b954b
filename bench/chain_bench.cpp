// How the association's answer is read and cut as it grows: the handler
// gathers the body in chunks of 1024 characters (running the event pump
// after each), decodes its character references and cuts the address
// values out of it.
#include <benchmark/benchmark.h>

#include "chain.hpp"
#include "fakes.hpp"

namespace {

using korvex::Text;

// A callbook answer of about `size` bytes: the record, then filler that
// holds character references (which the decoder must scan).
Text CallbookAnswer(std::size_t size) {
    Text page =
        "<pre>Call sign    PA3XYZ\nName         Jan Jansen \tAddress      Dorpsstraat 1\n"
        "City         1234AB AMSTERDAM\nCountry      Netherlands\nQSL-region   12\nValidation\n";
    while (page.size() < size) page += "<td>Jos&#233; M&#252;ller &amp; co</td>\n";
    return page;
}

void BM_ReadAndCutAnswer(benchmark::State& state) {
    const Text answer = CallbookAnswer(static_cast<std::size_t>(state.range(0)));
    korvex::testing::FakeWindow fw;
    fw.w().txtZoekRoepnaamEnabled = false;
    for (auto _ : state) {
        fw.Inet1.Complete(answer);
        benchmark::DoNotOptimize(fw.w().lblNaam2.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadAndCutAnswer)->RangeMultiplier(8)->Range(4 << 10, 2 << 20)->Unit(benchmark::kMillisecond);

void BM_ReplaceEm(benchmark::State& state) {
    const Text answer = CallbookAnswer(static_cast<std::size_t>(state.range(0)));
    korvex::testing::FakeWindow fw;
    for (auto _ : state) {
        fw.form.Pagina = answer;
        korvex::ReplaceEm(fw.form);
        benchmark::DoNotOptimize(fw.form.Pagina);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReplaceEm)->RangeMultiplier(8)->Range(4 << 10, 2 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
