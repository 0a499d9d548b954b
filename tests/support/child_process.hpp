// Checks that must run in a process of their own: as another user, or in a
// mount namespace of their own.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace korvex::testing {

// The exit status of a child whose body threw.
inline constexpr int kChildThrew = 125;

// Runs body in a child process and gives the exit status it ends with, -1
// when a signal ends it. What the child printed is flushed before it ends.
// Whatever body throws ends the child too (kChildThrew, with what it was
// on standard error): it never reaches the test suite that forked it,
// which would run on in the child.
inline int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        int status = kChildThrew;
        try {
            status = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the child threw: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "the child threw\n");
        }
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status of a child that could not become the user it should be.
inline constexpr int kNoSuchUser = 2;

// Runs check in a child process as a user whose rights stop at the
// permission bits: nobody when this process is root, itself otherwise.
// Gives the check's result, false when the child could not become nobody
// (reported as a failure of the test).
inline bool AsAnOrdinaryUser(const std::function<bool()>& check) {
    const int status = InChild([&] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            return kNoSuchUser;
        }
        return check() ? 1 : 0;
    });
    EXPECT_NE(status, kNoSuchUser) << "could not become an ordinary user";
    return status == 1;
}

}  // namespace korvex::testing
