// The window program ended from outside: kill (SIGTERM), a terminal or a
// session that goes (SIGHUP) and Ctrl+C (SIGINT) end it as Sluiten does:
// the position is stored and the export file deleted, and it ends with
// status 0.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/desktop_fakes.hpp"
#include "tests/support/ending_signals.hpp"
#include "tests/support/scoped_environment.hpp"

extern char** environ;

namespace korvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FileBytes;
using testing::TempDirectory;
using testing::WriteBytes;

// The signals a process catches, from /proc/PID/status.
unsigned long long CaughtSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

bool Catches(pid_t pid, int signal) { return (CaughtSignals(pid) >> (signal - 1)) & 1; }

// A program started with the test's environment, killed if the test
// leaves it running.
class Child {
public:
    explicit Child(const fs::path& program) {
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for its end: its exit status, -1 when a signal ended it, -2
    // when it did not end in time.
    int ended() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -2;
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

class EndedFromOutside : public ::testing::TestWithParam<testing::EndingSignal> {};

TEST_P(EndedFromOutside, StoresThePositionAndDeletesTheExportAsSluitenDoes) {
    const TempDirectory dir;
    const fs::path program = dir / "korvex";
    fs::copy_file(KORVEX_EXE, program);
    // A position of 100, 50 pixels, written back in whole pixels; an export
    // left by an earlier run.
    WriteBytes(dir / "korvex.ini", "[SCREENPOS]\nLEFT=1501\nTOP=749\n");
    WriteBytes(dir / "return.txt", "Jan de Vries\r\n");

    testing::ScopedEnvironment environment;
    environment.set("QT_QPA_PLATFORM", "offscreen");
    Child korvex(program);
    ASSERT_GT(korvex.pid(), 0);

    // Up once it catches the signal (and given the time to come up if it
    // never does).
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!Catches(korvex.pid(), GetParam().signal) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    kill(korvex.pid(), GetParam().signal);

    EXPECT_EQ(korvex.ended(), 0);
    EXPECT_EQ(FileBytes(dir / "korvex.ini"), "[SCREENPOS]\nLEFT=1500\nTOP=750\n");
    EXPECT_FALSE(fs::exists(dir / "return.txt"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedFromOutside, ::testing::ValuesIn(testing::kEndingSignals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
