// The attributes for posix_spawn of a program started as a shell starts
// it: no signal blocked, and SIGPIPE, SIGINT, SIGTERM, SIGHUP and SIGCHLD
// at their default handling, whatever this program does with them.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace korvex {

class ShellSpawnAttributes {
public:
    // flags: POSIX_SPAWN_ flags of its own (POSIX_SPAWN_SETSID).
    explicit ShellSpawnAttributes(short flags = 0) {
        posix_spawnattr_init(&attributes_);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_,
                                 static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags));
    }
    ~ShellSpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    ShellSpawnAttributes(const ShellSpawnAttributes&) = delete;
    ShellSpawnAttributes& operator=(const ShellSpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace korvex
