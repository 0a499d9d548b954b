// The program's own work on a page: each source's parser on pages of 1 KB
// to 10 MB, the character-reference decoder, the Windows-1252 codec, and
// the reading of the association's answer in chunks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/benchmarks.hpp"
#include "bench/processes.hpp"
#include "codec/windows1252.hpp"
#include "engine/chain.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/replace_em_reference.hpp"
#include "tests/support/windows1252_reference.hpp"
#include "tools/sources-simulator/pages.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex::bench {

namespace {

namespace pages = simulator::pages;
using testing::FakeWindow;

constexpr const char* kCallSign = "PA3XYZ";

// A page of about size bytes: markup without any marker of the sources,
// then the source's own page, so that every marker is searched across all
// of it.
Text Padded(const Text& page, std::size_t size) {
    static const Text kLine = "<tr><td class=x>0123456789 abcdefghij</td></tr>\n";
    Text padded;
    padded.reserve(size + page.size());
    while (padded.size() + page.size() < size) padded += kLine;
    return padded + page;
}

const simulator::CallSignInfo& Expected() { return *simulator::FindCallSign(kCallSign); }

void Processed(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Each parser on fakes: once() runs it on its page of the given size,
// right() tells whether it cut what the page holds.
class RegistryParser {
public:
    explicit RegistryParser(std::size_t size) : page_(Padded(pages::Registry(kCallSign).body, size)) {
        fw_.inet1.page = [this](const Text& url) { return url.find("callboek.cgi") != Text::npos ? page_ : database_; };
    }
    void once() {
        testing::AsIfSearching(fw_.form, kCallSign);
        IVW(fw_.form);
        fw_.inet1.opened.clear();
        fw_.inet1.executed.clear();
    }
    bool right() { return fw_.w().lblMachtiging2.get() == Expected().lblMachtiging2; }
    std::size_t bytes() const { return page_.size(); }

private:
    const Text page_;
    const Text database_ = pages::Database(kCallSign).body;  // the chain goes on as it would
    FakeWindow fw_;
};

class DatabaseParser {
public:
    explicit DatabaseParser(std::size_t size) : page_(Padded(pages::Database(kCallSign).body, size)) {
        fw_.inet1.page = [this](const Text&) { return page_; };
    }
    void once() {
        testing::AsIfSearching(fw_.form, kCallSign);
        KADOLT(fw_.form);
        fw_.inet1.opened.clear();
        fw_.inet1.executed.clear();
    }
    bool right() { return fw_.w().lblEmail2.get() == Expected().lblEmail2; }
    std::size_t bytes() const { return page_.size(); }

private:
    const Text page_;
    FakeWindow fw_;
};

// The association's handler: the answer read in chunks, decoded and cut.
class CallbookParser {
public:
    explicit CallbookParser(std::size_t size) : page_(Padded(pages::Callbook(kCallSign).body, size)) {}
    void once() {
        testing::AsIfSearching(fw_.form, kCallSign);
        fw_.inet1.complete(page_);
    }
    bool right() { return fw_.w().lblNaam2.get() == Expected().lblNaam2; }
    std::size_t bytes() const { return page_.size(); }

private:
    const Text page_;
    FakeWindow fw_;
};

class PhoneDirectoryParser {
public:
    explicit PhoneDirectoryParser(std::size_t size)
        : page_(Padded(pages::PhoneDirectory(Expected().lblNaam2, Expected().lblWoonplaats2.substr(7),
                                             Expected().lblAdres2.substr(0, 1))
                           .body,
                       size)) {
        fw_.inet.page = [this](const Text&) { return page_; };
    }
    void once() {
        const auto& e = Expected();
        testing::AsIfSearching(fw_.form, kCallSign);
        fw_.w().lblNaam2 = e.lblNaam2;
        fw_.w().lblAdres2 = e.lblAdres2;
        fw_.w().lblWoonplaats2 = e.lblWoonplaats2;
        fw_.w().lblRegio2 = e.lblRegio2;
        TELEFOON(fw_.form);
    }
    bool right() { return fw_.w().lblTelefoon2.get() == Expected().lblTelefoon2; }
    std::size_t bytes() const { return page_.size(); }

private:
    const Text page_;
    FakeWindow fw_;
};

// A page dense with character references, most of them in the table.
Text DensePage(std::size_t size) {
    Text page;
    while (page.size() < size) page += "<td>Jos&#233; M&#252;ller &amp; co</td>\n";
    return page;
}

class Decoder {
public:
    explicit Decoder(std::size_t size) : page_(DensePage(size)) {}
    void once() {
        fw_.form.Pagina = page_;
        ReplaceEm(fw_.form);
        benchmark::DoNotOptimize(fw_.form.Pagina.data());
    }
    bool right() { return fw_.form.Pagina == testing::ReplaceEmRowByRow(page_); }
    std::size_t bytes() const { return page_.size(); }

private:
    const Text page_;
    FakeWindow fw_;
};

template <class Parser>
void Warm(benchmark::State& state) {
    Parser parser(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) parser.once();
    if (!parser.right()) state.SkipWithError("cut or decoded wrongly");
    Processed(state, parser.bytes());
}

// Writes over more memory than the caches hold, so that the next run
// finds none of its page in them.
void EvictCaches() {
    static std::vector<char> junk(64 << 20);
    for (std::size_t at = 0; at < junk.size(); at += 64) ++junk[at];
    benchmark::ClobberMemory();
}

// Each run on a page that is in no cache, timed without the eviction: at
// 1 MB and 10 MB both are read from memory, so that their ratio shows the
// cost of the work and not which cache the page fits in.
// The median run is reported, as a machine shared with others disturbs
// single runs a lot.
template <class Parser>
void Cold(benchmark::State& state) {
    Parser parser(static_cast<std::size_t>(state.range(0)));
    std::vector<double> runs;
    for (auto _ : state) {
        EvictCaches();
        const auto start = std::chrono::steady_clock::now();
        parser.once();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(runs.back());
    }
    if (!parser.right()) state.SkipWithError("cut or decoded wrongly");
    state.counters["median_s"] = Median(runs);
    Processed(state, parser.bytes());
}

void DecoderRowByRow(benchmark::State& state) {
    const Text page = DensePage(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(testing::ReplaceEmRowByRow(page).data());
    Processed(state, page.size());
}

// A callbook page in Windows-1252: ASCII with an accented letter or a
// euro sign here and there.
std::string MostlyAscii(std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text +=
            "<tr><td>J.W. de Vries</td><td>Kerkstraat 12</td><td>1234AB AMSTERDAM</td></tr>\n"
            "<tr><td>Jos\xE9 M\xFCller</td><td>Caf\xE9plein 3</td><td>\x80 12,50</td></tr>\n";
    }
    return text;
}

void Codec(benchmark::State& state) {
    const std::string text = MostlyAscii(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Windows1252ToUtf8(text).data());
    if (Windows1252ToUtf8(text) != testing::Windows1252ToUtf8ByteByByte(text)) {
        state.SkipWithError("converted differently");
    }
    Processed(state, text.size());
}

void CodecByteByByte(benchmark::State& state) {
    const std::string text = MostlyAscii(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(testing::Windows1252ToUtf8ByteByByte(text).data());
    Processed(state, text.size());
}

// The association's handler on a real transfer: a 10 MB answer of a
// loopback server read in chunks of 1024 with the event pump after each,
// then decoded and cut. Timed from the completion report to the end of
// the handler; the transfer itself is not timed.
void CallbookAnswerRead(benchmark::State& state) {
    const Text body(static_cast<std::size_t>(state.range(0)), 'x');
    testing::LoopbackServer server([&body](httplib::Server& s) {
        s.Post("/cgi-bin/clbk.cgi",
               [&body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/html"); });
    });
    Sites sites;
    sites.veron = server.host();
    HeadlessEventLoop loop;
    CurlTransfer inet1(loop);
    testing::FakeTransfer inet;
    testing::RecordingDialogs dialogs;
    testing::RecordingShell shell;
    Form form(Ports{inet1, inet, loop, dialogs, shell}, sites);
    bool done = false;
    double seconds = 0;
    inet1.StateChanged = [&](int s) {
        const auto start = std::chrono::steady_clock::now();
        Inet1_StateChanged(form, s);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
    };
    for (auto _ : state) {
        done = false;
        testing::AsIfSearching(form, kCallSign);
        VERON(form);
        if (!loop.runUntil([&] { return done; }, std::chrono::steady_clock::now() + std::chrono::seconds(30))) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (form.weergave.Text1.get().size() != body.size()) state.SkipWithError("answer not read whole");
    Processed(state, body.size());
}

// The least the reading can cost: 10 MB taken in chunks of 1024 and
// appended to a text.
void ChunkCopy(benchmark::State& state) {
    const Text body(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        Text gathered;
        for (std::size_t at = 0; at < body.size(); at += 1024) gathered += body.substr(at, 1024);
        benchmark::DoNotOptimize(gathered.data());
    }
    Processed(state, body.size());
}

}  // namespace

void RegisterPageBenchmarks(bool smoke) {
    const std::vector<int64_t> sizes =
        smoke ? std::vector<int64_t>{1 << 10} : std::vector<int64_t>{1 << 10, 100 << 10, 1 << 20, 10 << 20};
    using Function = void (*)(benchmark::State&);
    for (const auto& [name, warm, cold] :
         {std::tuple<const char*, Function, Function>{"Parser/registry", &Warm<RegistryParser>, &Cold<RegistryParser>},
          {"Parser/database", &Warm<DatabaseParser>, &Cold<DatabaseParser>},
          {"Parser/callbook", &Warm<CallbookParser>, &Cold<CallbookParser>},
          {"Parser/phone_directory", &Warm<PhoneDirectoryParser>, &Cold<PhoneDirectoryParser>},
          {"Decoder/one_pass", &Warm<Decoder>, &Cold<Decoder>}}) {
        auto* b = benchmark::RegisterBenchmark(name, warm)->Unit(benchmark::kMicrosecond);
        for (const int64_t size : sizes) b->Arg(size);
        if (smoke) b->Iterations(1);
        if (smoke) continue;
        benchmark::RegisterBenchmark((std::string(name) + "/cold").c_str(), cold)
            ->Arg(1 << 20)
            ->Arg(10 << 20)
            ->Iterations(50)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    const int64_t large = smoke ? 1 << 10 : 10 << 20;
    const int64_t medium = smoke ? 1 << 10 : 1 << 20;
    for (const auto& [name, function, size] : {std::tuple{"Decoder/row_by_row", &DecoderRowByRow, medium},
                                               {"Codec/windows1252_to_utf8", &Codec, medium},
                                               {"Codec/byte_by_byte", &CodecByteByByte, medium},
                                               {"ReadLoop/callbook_answer", &CallbookAnswerRead, large},
                                               {"ReadLoop/chunk_copy", &ChunkCopy, large}}) {
        auto* b = benchmark::RegisterBenchmark(name, function)->Arg(size)->Unit(benchmark::kMicrosecond);
        if (function == &CallbookAnswerRead) b->UseManualTime();
        if (smoke) b->Iterations(1);
    }
}

}  // namespace korvex::bench
