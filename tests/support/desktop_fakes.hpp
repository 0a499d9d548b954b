// Test doubles for the desktop services' ports, and a directory of its own
// for each test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "desktop_services.hpp"
#include "fakes.hpp"

namespace korvex::testing {

// A fresh directory under the system's temporary directory; removed with
// all it holds at the end, also where a test took away its write access.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvex-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDirectory() {
        if (path_.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file's bytes; nothing when it is not there.
inline std::optional<std::string> FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The places of the files for a program in directory.
inline FilePlaces PlacesIn(const std::filesystem::path& directory) {
    return ChooseFilePlaces(directory, true, UserDirectories{});
}

class RecordingEditor : public TextEditor {
public:
    std::vector<std::filesystem::path> opened;
    void Open(const std::filesystem::path& file) override { opened.push_back(file); }
};

// A window that records what is done to it. While it is minimised its
// position reads as that of the minimised window, far off the screen.
class FakeFormWindow : public FormWindow {
public:
    static constexpr double kMinimisedAt = -48000;

    double left = 0;  // of the normal window
    double top = 0;
    bool minimised = false;
    Text caption = "Korvex";
    int unloads = 0;
    int otherWindowsUnloads = 0;

    double Left() const override { return minimised ? kMinimisedAt : left; }
    void SetLeft(double twips) override { left = twips; }
    double Top() const override { return minimised ? kMinimisedAt : top; }
    void SetTop(double twips) override { top = twips; }
    bool Minimised() const override { return minimised; }
    void RestoreNormal() override { minimised = false; }
    void SetCaption(const Text& text) override { caption = text; }
    void Unload() override { ++unloads; }
    void UnloadOtherWindows() override { ++otherWindowsUnloads; }
};

// A form on fake ports with its desktop services over a fake window, the
// program's files in a directory of their own.
struct FakeDesktop {
    explicit FakeDesktop(Sites sites = Sites{}) : fake(std::move(sites)) {}

    TempDirectory dir;
    FakeWindow fake;
    FakeFormWindow window;
    RecordingEditor editor;
    Desktop desktop{fake.form, window, editor, PlacesIn(dir.path()), {}};

    Weergave& w() { return fake.w(); }
};

}  // namespace korvex::testing
