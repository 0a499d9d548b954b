// The korvex-sources-simulator executable, started as a child process with
// its standard output (and error) on a pipe.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace korvex::simulator {

class SimulatorProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> arguments) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        arguments.insert(arguments.begin(), KORVEX_SIMULATOR_EXE);
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, KORVEX_SIMULATOR_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        output_ = pipeFds[0];
    }
    ~SimulatorProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (discarding_.joinable()) discarding_.join();
        if (output_ >= 0) close(output_);
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The port of the first line, "Bronnensimulator luistert op
    // 127.0.0.1:PORT"; 0 when the first line is another.
    int port() {
        const std::string prefix = "Bronnensimulator luistert op 127.0.0.1:";
        const std::string first = readLine();
        return first.rfind(prefix, 0) == 0 ? std::stoi(first.substr(prefix.size())) : 0;
    }

    // The next line of output, or "" when the output ends or stays silent
    // for ten seconds.
    std::string readLine() {
        while (true) {
            const auto newline = buffered_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffered_.substr(0, newline);
                buffered_.erase(0, newline + 1);
                return line;
            }
            if (!readMore()) return std::exchange(buffered_, std::string());
        }
    }

    // Everything until the output ends.
    std::string readAll() {
        while (readMore()) {
        }
        return std::exchange(buffered_, std::string());
    }

    // From now on the output is read and thrown away until the process
    // ends, so that a process that logs much never waits for its pipe.
    void discardOutput() {
        discarding_ = std::thread([fd = output_] {
            char buffer[65536];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }

    void signal(int number) { kill(pid_, number); }

    // The exit status; -1 when the process did not exit normally, -2 when
    // it was still running after ten seconds (it is killed then).
    int wait() {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -2;
    }

private:
    bool readMore() {
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        char buffer[1024];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0) return false;
        buffered_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::thread discarding_;
};

}  // namespace korvex::simulator
