// The window program from its start until its window is mapped on the X
// server, and its resident set once it shows, beside a minimal Qt 6 Widgets
// window with a menu bar; both in turns, under the same X server.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "bench/benchmarks.hpp"
#include "bench/processes.hpp"
#include "bench/table.hpp"

namespace korvex::bench {

namespace {

namespace fs = std::filesystem;

// Watches the root window of the X server in DISPLAY for windows being
// mapped.
class MapWatch {
public:
    MapWatch() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            throw std::runtime_error("no X display (run under xvfb-run)");
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~MapWatch() { xcb_disconnect(connection_); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // Waits for the next top-level window to be mapped; the moment it was
    // seen.
    Clock::time_point nextMap(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped) return Clock::now();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) throw std::runtime_error("no window was mapped");
            pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
    }

private:
    xcb_connection_t* connection_;
};

struct Shown {
    double seconds;
    long residentKiB;
    bool curlLoaded;
};

// Starts program, waits for its window, lets it settle and measures it.
Shown Show(MapWatch& watch, const std::string& program) {
    Child child(Spawn{{program}, "/dev/null", "/dev/null", {"QT_QPA_PLATFORM=xcb"}});
    const auto mapped = watch.nextMap(std::chrono::seconds(20));
    Shown shown{std::chrono::duration<double>(mapped - child.started()).count(), 0, false};
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // painted and idle
    shown.residentKiB = ResidentKiB(child.pid());
    shown.curlLoaded = Maps(child.pid(), "libcurl");
    child.kill();
    return shown;
}

void WindowStart(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            MapWatch watch;
            // A program directory of its own: no sites.ini, no stored position.
            const fs::path directory = fs::temp_directory_path() / ("korvex-window-bench-" + std::to_string(getpid()));
            fs::create_directories(directory);
            const fs::path korvex = directory / "korvex";
            fs::copy_file(KORVEX_EXE, korvex, fs::copy_options::overwrite_existing);
            std::vector<double> korvexSeconds, minimalSeconds, korvexKiB, minimalKiB;
            bool curlLoaded = false;
            for (int round = 0; round < rounds; ++round) {
                const bool korvexFirst = round % 2 == 0;
                for (int turn = 0; turn < 2; ++turn) {
                    const bool isKorvex = (turn == 0) == korvexFirst;
                    const Shown shown = Show(watch, isKorvex ? korvex.string() : KORVEX_MINIMAL_WINDOW_EXE);
                    (isKorvex ? korvexSeconds : minimalSeconds).push_back(shown.seconds);
                    (isKorvex ? korvexKiB : minimalKiB).push_back(static_cast<double>(shown.residentKiB));
                    if (isKorvex) curlLoaded = curlLoaded || shown.curlLoaded;
                }
            }
            fs::remove_all(directory);
            const double k = Median(korvexSeconds), m = Median(minimalSeconds);
            AddRow({"Window start-up, exec to window mapped (Xvfb)", Seconds(k),
                    "minimal Qt 6 Widgets window with a menu bar: " + Seconds(m), k / m, "≤ 1.10×", k / m <= 1.10});
            const double kr = Median(korvexKiB), mr = Median(minimalKiB);
            AddRow({"RSS after the window shows", Mebibytes(kr),
                    "minimal Qt 6 Widgets window with a menu bar: " + Mebibytes(mr), kr / mr, "≤ 1.10×",
                    kr / mr <= 1.10});
            AddRow({"libcurl mapped when the window shows", curlLoaded ? "yes" : "no", "—", std::nullopt, "no",
                    !curlLoaded});
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

}  // namespace

void RegisterWindowBenchmarks(bool smoke) {
    benchmark::RegisterBenchmark("WindowStart", &WindowStart)->Arg(smoke ? 1 : 15)->Iterations(1);
}

}  // namespace korvex::bench
