// Child processes for the whole-program benchmarks: started with
// posix_spawn, timed on the steady clock from the spawn to their exit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvex::bench {

using Clock = std::chrono::steady_clock;

struct Spawn {
    std::vector<std::string> argv;
    std::string input = "/dev/null";       // standard input is read from this file
    std::string output = "/dev/null";      // standard output and error go here
    std::vector<std::string> environment;  // NAME=VALUE set on top of ours
};

// A started process; killed and reaped on destruction if still running.
class Child {
public:
    explicit Child(const Spawn& spawn);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    struct Exit {
        int status = -1;      // as waitpid gives it
        double seconds = 0;   // from the spawn to the exit
        long peakRssKiB = 0;  // the largest resident set seen (waitWatchingPeak only)
    };
    // Waits for the process to end.
    Exit wait();
    // Waits for the process to end, reading its peak resident set (VmHWM)
    // every millisecond meanwhile. (The kernel's own figure for a child,
    // ru_maxrss, also holds the parent's resident set from before the
    // child's exec.)
    Exit waitWatchingPeak();
    // Ends the process with SIGKILL and waits for it.
    Exit kill();

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
};

// Runs the process to its end; throws std::runtime_error unless it exits 0.
Child::Exit Run(const Spawn& spawn);
// The same, watching its peak resident set.
Child::Exit RunWatchingPeak(const Spawn& spawn);

// VmRSS and VmHWM of a running process in KiB (0 when they cannot be read).
long ResidentKiB(pid_t pid);
long PeakResidentKiB(pid_t pid);
// Whether a shared object whose file name begins with prefix is mapped into
// the process.
bool Maps(pid_t pid, const std::string& prefix);

double Median(std::vector<double> values);

}  // namespace korvex::bench
