// Variables of the process environment set for one test (and so for the
// child processes it starts), put back as they were at its end.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvex::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
    }

    // value nothing: the variable is removed.
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* before = getenv(name.c_str());
        saved_.emplace_back(name, before == nullptr ? std::nullopt : std::optional<std::string>(before));
        put(name, value);
    }

private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace korvex::testing
