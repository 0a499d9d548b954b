/*
 * Starts programs with posix_spawn, waits for them and reads their memory use and mappings from
 * Linux's /proc. A Child owns one process from its constructor until a wait reaps it; pid_ then
 * becomes -1, which tells the destructor that nothing is left to end. Run and RunWatchingPeak wrap
 * that life in one call and turn any end but exit code 0 into an exception.
 */
#include "bench/processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace korvex::bench {

namespace {

// Our environment with the given NAME=VALUE entries put over it.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    // Keyed by name so that each variable occurs once: A=1 from ours and A=2 from extra leave only
    // A=2, because extra is put in last.
    std::map<std::string, std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        entries[entry.substr(0, entry.find('='))] = entry;
    }
    for (const std::string& entry : extra) entries[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> result;
    for (const auto& [name, entry] : entries) result.push_back(entry);
    return result;
}

// The pointers lead into the given strings, which must outlive them unchanged. The closing null
// marks the end of the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Child::Child(const Spawn& spawn) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, spawn.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, spawn.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added, so standard error follows the output file only
    // because this comes after the open.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> argv = spawn.argv;
    std::vector<std::string> environment = Environment(spawn.environment);
    const auto args = Pointers(argv);
    const auto env = Pointers(environment);
    // Read before the spawn, so that the cost of starting the process counts in its time.
    started_ = Clock::now();
    // Does not search PATH, so argv[0] must be a path. The error comes back as the return value,
    // not in errno.
    const int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + spawn.argv[0] + ": " + std::strerror(error));
    }
}

Child::~Child() {
    if (pid_ > 0) kill();
}

Child::Exit Child::wait() {
    Exit exit;
    // A signal can interrupt the wait; only then is it tried again.
    while (waitpid(pid_, &exit.status, 0) < 0 && errno == EINTR) {
    }
    exit.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    // The system may give a reaped pid to another process, which the destructor must not kill.
    pid_ = -1;
    return exit;
}

Child::Exit Child::waitWatchingPeak() {
    Exit exit;
    for (;;) {
        // Read before each check for the end, as an ended process no longer shows the figure and
        // reads as 0; the maximum keeps the earlier value, so 5000, 8000, 0 gives 8000. Growth
        // after the last reading goes unseen.
        exit.peakRssKiB = std::max(exit.peakRssKiB, PeakResidentKiB(pid_));
        const pid_t ended = waitpid(pid_, &exit.status, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
        usleep(1000);
    }
    exit.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    pid_ = -1;
    return exit;
}

// Needs a child that has not been reaped yet; the destructor tests pid_ for this.
Child::Exit Child::kill() {
    ::kill(pid_, SIGKILL);
    return wait();
}

namespace {

// A process ended by a signal counts as failed too. The message holds the raw wait status, so exit
// code 3 appears as 768.
Child::Exit Succeeded(const Spawn& spawn, const Child::Exit& exit) {
    if (!WIFEXITED(exit.status) || WEXITSTATUS(exit.status) != 0) {
        throw std::runtime_error(spawn.argv[0] + " failed (status " + std::to_string(exit.status) + "), see " +
                                 spawn.output);
    }
    return exit;
}

long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field includes its colon; stol skips the blanks after it and stops at the unit, so
        // "VmRSS:  5120 kB" gives 5120.
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return 0;
}

}  // namespace

Child::Exit Run(const Spawn& spawn) {
    Child child(spawn);
    return Succeeded(spawn, child.wait());
}

Child::Exit RunWatchingPeak(const Spawn& spawn) {
    Child child(spawn);
    return Succeeded(spawn, child.waitWatchingPeak());
}

long ResidentKiB(pid_t pid) { return StatusKiB(pid, "VmRSS:"); }

long PeakResidentKiB(pid_t pid) { return StatusKiB(pid, "VmHWM:"); }

bool Maps(pid_t pid, const std::string& prefix) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.rfind('/');
        // Compares only the start of the file name after the last slash: prefix "libQt6" matches
        // "/usr/lib/libQt6Core.so.6". Mappings without a path, such as the heap, are passed over.
        if (slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Sorts its own copy. An even count takes the mean of the middle two: 4, 1, 3, 2 gives 2.5, and 4,
// 1, 3 gives 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace korvex::bench
