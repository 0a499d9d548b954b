// What the tests of the page cache do with its files: write and read them,
// list a directory, collect what the store tells, and hold a store locked
// from another process.
#pragma once

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cache/page_store.hpp"

namespace korvex::testing {

// What a store told, in order.
struct Notices {
    std::vector<cache::StoreNotice> told;
    cache::PageStore::Tell tell() {
        return [this](const cache::StoreNotice& notice) { told.push_back(notice); };
    }
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> NamesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The names in directory that begin with prefix.
inline std::vector<std::filesystem::path> Beginning(const std::filesystem::path& directory, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

// What SQLite's own check says of the file ("ok" for a whole database).
inline std::string IntegrityOf(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot be opened";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "";
                return 0;
            },
            &result, nullptr);
    }
    sqlite3_close(db);
    return result;
}

// Another process that holds the store at path in an exclusive transaction
// for as long as the holder lives. Made before any thread of the test runs.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& path) {
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            close(done[1]);
            sqlite3* db = nullptr;
            const bool held = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                              sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
            [[maybe_unused]] const ssize_t told = write(ready[1], held ? "h" : "n", 1);
            char byte;
            [[maybe_unused]] const ssize_t ended = read(done[0], &byte, 1);  // until the holder goes
            _exit(0);
        }
        close(ready[1]);
        close(done[0]);
        done_ = done[1];
        char byte = 0;
        held_ = read(ready[0], &byte, 1) == 1 && byte == 'h';
        close(ready[0]);
        EXPECT_TRUE(held_) << "the other process could not lock " << path;
    }
    ~LockHolder() {
        if (done_ >= 0) close(done_);
        if (child_ > 0) waitpid(child_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t child_ = -1;
    int done_ = -1;
    bool held_ = false;
};

}  // namespace korvex::testing
