// Test doubles for the desktop services' ports.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_services.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/temp_directory.hpp"

namespace korvex::testing {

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
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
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
    bool isMinimised() const override { return minimised; }
    void restoreNormal() override { minimised = false; }
    void SetCaption(const Text& text) override { caption = text; }
    void Unload() override { ++unloads; }
    void unloadOtherWindows() override { ++otherWindowsUnloads; }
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
