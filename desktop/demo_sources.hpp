// The demo sources of korvex --demo and korvex-lookup --demo: the sources
// simulator started as a child process on a free loopback port, for as long
// as a DemoSources lives, with the sites that point at it. Nothing is
// written to the user's files.
//
// The child ends when its parent does, in any way (also when the parent is
// killed): it holds one end of a socket whose other end only the parent
// holds, and ends when that end closes, which the kernel does when the
// parent ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/sites.hpp"
#include "files/unique_fd.hpp"

namespace korvex {

// Why the demo sources cannot be had, in Dutch.
class DemoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the simulator is looked for, relative to the program's directory:
// libexec/korvex beside an installed bin, then tools/sources-simulator
// beside the build tree's bin.
std::vector<std::filesystem::path> SimulatorCandidates(const std::filesystem::path& programDirectory);

// What only root and this user can change: the path as the system follows
// it, each directory from the root on and each symbolic link on the way
// with the path it points to, and the file at its end. Each must belong to
// root or this user, and no directory and not the file may be writable by
// its group or by others, but for a directory with the sticky bit (such as
// /tmp), whose entries only their owners can replace.
struct PathCheck {
    enum class Outcome { Sound, Missing, Refused };
    Outcome outcome;
    std::filesystem::path at;  // Sound: the real path; Missing, Refused: the component
};
PathCheck CheckPathOfOwners(const std::filesystem::path& file);

// The first candidate that exists, its real path, when only root or this
// user can change it (CheckPathOfOwners), or DemoError naming what is
// missing or the component that others can change.
std::filesystem::path FindSimulator(const std::filesystem::path& programDirectory);

class DemoSources {
public:
    // Starts the simulator and waits (at most a few seconds) until it has
    // told its sites; raises DemoError, which ends with what the simulator
    // wrote on its standard error when it could not start (the dynamic
    // loader's missing library, a port it could not take). What it writes
    // there goes on to this program's standard error as well.
    explicit DemoSources(const std::filesystem::path& simulator);
    // Stops the simulator and waits for it to end.
    ~DemoSources();
    DemoSources(const DemoSources&) = delete;
    DemoSources& operator=(const DemoSources&) = delete;

    const Sites& sites() const { return sites_; }
    pid_t pid() const { return pid_; }

private:
    void stop();
    // Forwards the simulator's standard error until it closes, keeping the
    // first of it for a DemoError.
    void forwardErrors(UniqueFd from);
    std::string errorsTold();

    pid_t pid_ = -1;
    UniqueFd socket_;
    Sites sites_;
    std::mutex errorsMutex_;
    std::string errors_;
    std::thread errorForwarder_;
};

}  // namespace korvex
