// A shell command run to its end, with what it printed.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace korvex::testing {

struct Ran {
    int status = -1;     // the exit status; -1 when it did not exit
    std::string output;  // standard output and error
};

// Runs command with sh, standard error joined to standard output.
inline Ran Command(const std::string& command) {
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return ran;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.output.append(buffer, n);
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

}  // namespace korvex::testing
