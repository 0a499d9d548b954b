#include "desktop/demo_sources.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "desktop/spawn_attributes.hpp"

// POSIX leaves this declaration to the program; posix_spawn below hands it on, so the simulator
// inherits this process's environment.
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

// How many symbolic links a path may pass, as the kernel allows.
constexpr int kMostLinks = 40;
// How much of the simulator's standard error a DemoError keeps.
constexpr std::size_t kMostErrorBytes = 2048;

bool OwnedByRootOrUs(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// Whether others than the owner may write it, where that lets them change
// what the path leads to.
bool WritableByOthers(const struct stat& st) {
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return false;
    return !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0);
}

// The components of an absolute path, from the first below the root.
std::vector<std::string> Components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const fs::path& part : path.relative_path()) {
        if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
}

// fd itself, or a copy of it above least (close-on-exec), the original
// closed.
UniqueFd Above(UniqueFd fd, int least) {
    if (fd.get() > least) return fd;
    return UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, least + 1));
}

// The last line of what a program wrote, without its line end.
std::string LastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    const std::size_t lineEndBefore = text.rfind('\n', end);
    const std::size_t begin = lineEndBefore == std::string::npos ? 0 : lineEndBefore + 1;
    return text.substr(begin, end + 1 - begin);
}

// Everything the simulator sends until it shuts down its side, within the
// start limit; nullopt when it does not.
std::optional<std::string> ReadUntilShutDown(int fd) {
    std::string text;
    const auto deadline = Clock::now() + kStartLimit;
    while (true) {
        // The deadline is fixed, so an interrupted call or a slow trickle of data gets only the
        // time that is left, not a fresh ten seconds.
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
        // A read of 0 bytes means the other side has finished sending, so only here is the text
        // whole.
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

PathCheck CheckPathOfOwners(const fs::path& file) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    if (error) return {PathCheck::Outcome::Missing, file};
    // Components still to walk, the next one last; each link followed puts
    // its own in their place.
    std::vector<std::string> left = Components(absolute);
    std::reverse(left.begin(), left.end());
    fs::path at = "/";
    int links = 0;
    struct stat st {};
    if (stat("/", &st) != 0) return {PathCheck::Outcome::Missing, at};
    if (!OwnedByRootOrUs(st) || WritableByOthers(st)) return {PathCheck::Outcome::Refused, at};
    while (!left.empty()) {
        const std::string part = left.back();
        left.pop_back();
        if (part == ".") continue;
        if (part == "..") {  // at holds no link: its parent is the real one
            at = at.parent_path();
            continue;
        }
        const fs::path next = at / part;
        if (lstat(next.c_str(), &st) != 0) return {PathCheck::Outcome::Missing, next};
        if (!OwnedByRootOrUs(st)) return {PathCheck::Outcome::Refused, next};
        if (S_ISLNK(st.st_mode)) {
            const fs::path target = fs::read_symlink(next, error);
            if (error || ++links > kMostLinks) return {PathCheck::Outcome::Missing, next};
            std::vector<std::string> parts = Components(target);
            left.insert(left.end(), parts.rbegin(), parts.rend());
            if (target.is_absolute()) at = "/";
            continue;
        }
        if (WritableByOthers(st)) return {PathCheck::Outcome::Refused, next};
        at = next;
    }
    if (!S_ISREG(st.st_mode)) return {PathCheck::Outcome::Missing, at};
    return {PathCheck::Outcome::Sound, at};
}

std::vector<fs::path> SimulatorCandidates(const fs::path& programDirectory) {
    return {programDirectory / ".." / "libexec" / "korvex" / kSimulator,
            programDirectory / ".." / "tools" / "sources-simulator" / kSimulator};
}

fs::path FindSimulator(const fs::path& programDirectory) {
    std::string looked;
    for (const fs::path& candidate : SimulatorCandidates(programDirectory)) {
        const PathCheck check = CheckPathOfOwners(candidate);
        if (check.outcome == PathCheck::Outcome::Sound) return check.at;
        const std::string named = candidate.lexically_normal().string();
        if (check.outcome == PathCheck::Outcome::Refused) {
            throw DemoError("de bronnensimulator " + named + " wordt niet gestart: " + check.at.string() +
                            " kan worden gewijzigd door anderen dan root en de eigenaar");
        }
        looked += (looked.empty() ? "" : ", ") + named;
    }
    std::string text = "de bronnensimulator is niet gevonden (gezocht: " + looked + ")";
    std::error_code error;
    if (fs::equivalent(programDirectory, KORVEX_PACKAGE_BINDIR, error)) text += "; hij zit in het pakket korvex-demo";
    throw DemoError(text);
}

DemoSources::DemoSources(const fs::path& simulator) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw DemoError("geen verbinding met de bronnensimulator: " + Reason(errno));
    }
    socket_.reset(ends[0]);
    // Both ends the child takes lie above the numbers they go to: dup2 onto
    // the same number would leave the close-on-exec mark on it, and neither
    // may be overwritten by the other's dup2.
    UniqueFd childEnd = Above(UniqueFd(ends[1]), kChildEnd);
    int errorEnds[2];
    if (pipe2(errorEnds, O_CLOEXEC) != 0) {
        throw DemoError("geen verbinding met de bronnensimulator: " + Reason(errno));
    }
    UniqueFd errorsFromChild(errorEnds[0]);
    UniqueFd childErrors = Above(UniqueFd(errorEnds[1]), kChildEnd);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd.get(), kChildEnd);
    posix_spawn_file_actions_adddup2(&actions, childErrors.get(), STDERR_FILENO);
    // Signals as a program started from a shell has them.
    const ShellSpawnAttributes attributes;

    std::string program = simulator.string(), port = "--port", zero = "0", parent = "--parent-fd",
                fd = std::to_string(kChildEnd);
    char* argv[] = {program.data(), port.data(), zero.data(), parent.data(), fd.data(), nullptr};
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, attributes.get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    childEnd.reset();
    childErrors.reset();  // the pipe ends when the simulator does
    if (failed != 0) {
        pid_ = -1;
        stop();
        throw DemoError("de bronnensimulator " + program + " kon niet starten: " + Reason(failed));
    }
    errorForwarder_ =
        std::thread([this, from = std::move(errorsFromChild)]() mutable { forwardErrors(std::move(from)); });

    const auto sitesIni = ReadUntilShutDown(socket_.get());
    if (!sitesIni || sitesIni->empty()) {
        stop();
        const std::string told = LastLine(errorsTold());
        throw DemoError("de bronnensimulator " + program + " gaf geen adres" + (told.empty() ? "" : ": " + told));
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
    if (pid_ > 0) {
        const auto deadline = Clock::now() + kStopLimit;
        while (pid_ > 0 && Clock::now() < deadline) {
            const pid_t ended = waitpid(pid_, nullptr, WNOHANG);
            if (ended == pid_ || (ended < 0 && errno != EINTR)) pid_ = -1;
            if (pid_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // The simulator gone, its standard error has ended.
    if (errorForwarder_.joinable()) errorForwarder_.join();
}

void DemoSources::forwardErrors(UniqueFd from) {
    char buffer[4096];
    while (true) {
        const ssize_t n = read(from.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = write(STDERR_FILENO, buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            written += w;
        }
        const std::lock_guard lock(errorsMutex_);
        errors_.append(buffer, std::min(static_cast<std::size_t>(n), kMostErrorBytes - errors_.size()));
    }
}

std::string DemoSources::errorsTold() {
    const std::lock_guard lock(errorsMutex_);
    return errors_;
}

}  // namespace korvex
