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
#include <optional>
#include <stdexcept>
#include <string>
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

// The first candidate that exists and that only root or this user can
// change (the file and every directory up to the one that holds bin or the
// build tree: none of them writable by others), or DemoError.
std::filesystem::path FindSimulator(const std::filesystem::path& programDirectory);

class DemoSources {
public:
    // Starts the simulator and waits (at most a few seconds) until it has
    // told its sites; raises DemoError.
    explicit DemoSources(const std::filesystem::path& simulator);
    // Stops the simulator and waits for it to end.
    ~DemoSources();
    DemoSources(const DemoSources&) = delete;
    DemoSources& operator=(const DemoSources&) = delete;

    const Sites& sites() const { return sites_; }
    pid_t pid() const { return pid_; }

private:
    void stop();

    pid_t pid_ = -1;
    UniqueFd socket_;
    Sites sites_;
};

}  // namespace korvex
