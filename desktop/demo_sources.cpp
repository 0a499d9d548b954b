#include "desktop/demo_sources.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "desktop/spawn_attributes.hpp"

extern char** environ;

namespace korvex {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kSimulator = "korvex-sources-simulator";
// The simulator's end of the socket, as it is told with --parent-fd.
constexpr int kChildEnd = 3;
// It starts in milliseconds; these only bound a simulator that hangs.
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(3);

std::string Reason(int error) { return std::strerror(error); }

// Whether only root or this user can change the file and each directory
// above it, up to base.
bool OnlyOwnersCanChange(const fs::path& file, const fs::path& base) {
    for (fs::path p = file;; p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) != 0) return false;
        if ((st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & S_IWOTH) != 0) return false;
        if (p == base || p == p.parent_path()) return true;
    }
}

// Everything the simulator sends until it shuts down its side, within the
// start limit; nullopt when it does not.
std::optional<std::string> ReadUntilShutDown(int fd) {
    std::string text;
    const auto deadline = Clock::now() + kStartLimit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<fs::path> SimulatorCandidates(const fs::path& programDirectory) {
    return {programDirectory / ".." / "libexec" / "korvex" / kSimulator,
            programDirectory / ".." / "tools" / "sources-simulator" / kSimulator};
}

fs::path FindSimulator(const fs::path& programDirectory) {
    std::string looked;
    const auto candidates = SimulatorCandidates(programDirectory);
    // The directory that holds bin: the prefix, or the build tree.
    std::error_code error;
    const fs::path base = fs::canonical(programDirectory / "..", error);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const fs::path file = fs::canonical(candidates[i], error);
        if (!file.empty() && !base.empty() && fs::is_regular_file(file, error)) {
            if (OnlyOwnersCanChange(file, base)) return file;
            throw DemoError("de bronnensimulator " + file.string() +
                            " wordt niet gestart: anderen dan de eigenaar kunnen hem wijzigen");
        }
        looked += (looked.empty() ? "" : ", ") + candidates[i].lexically_normal().string();
    }
    throw DemoError("de bronnensimulator is niet gevonden (gezocht: " + looked + ")");
}

DemoSources::DemoSources(const fs::path& simulator) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw DemoError("geen verbinding met de bronnensimulator: " + Reason(errno));
    }
    socket_.reset(ends[0]);
    UniqueFd childEnd(ends[1]);
    // dup2 onto the same number would leave the close-on-exec mark on it.
    if (childEnd.get() == kChildEnd) childEnd = UniqueFd(fcntl(childEnd.get(), F_DUPFD_CLOEXEC, kChildEnd + 1));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd.get(), kChildEnd);
    // Signals as a program started from a shell has them.
    const ShellSpawnAttributes attributes;

    std::string program = simulator.string(), port = "--port", zero = "0", parent = "--parent-fd",
                fd = std::to_string(kChildEnd);
    char* argv[] = {program.data(), port.data(), zero.data(), parent.data(), fd.data(), nullptr};
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, attributes.get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    childEnd.reset();
    if (failed != 0) {
        pid_ = -1;
        stop();
        throw DemoError("de bronnensimulator " + program + " kon niet starten: " + Reason(failed));
    }

    const auto sitesIni = ReadUntilShutDown(socket_.get());
    if (!sitesIni || sitesIni->empty()) {
        stop();
        throw DemoError("de bronnensimulator " + program + " gaf geen adres");
    }
    try {
        sites_ = ParseSites(*sitesIni, "de bronnensimulator");
    } catch (const SitesError& error) {
        stop();
        throw DemoError(error.what());
    }
}

DemoSources::~DemoSources() { stop(); }

void DemoSources::stop() {
    socket_.reset();  // the simulator sees its end close
    if (pid_ <= 0) return;
    const auto deadline = Clock::now() + kStopLimit;
    while (Clock::now() < deadline) {
        const pid_t ended = waitpid(pid_, nullptr, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace korvex
