// The boxes of an update download: where to save the file, and how far the
// download has come.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/text.hpp"

namespace korvex {

// Shows how far one download has come, with a button that cancels it.
// Destroying it closes it.
class ProgressBox {
public:
    virtual ~ProgressBox() = default;
    // received bytes of total; total is -1 when it is not known.
    virtual void show(std::int64_t received, std::int64_t total) = 0;
};

class DownloadDialogs {
public:
    virtual ~DownloadDialogs() = default;

    // Asks where to save the file, suggesting fileName; nothing when the
    // user cancels. Returns once the user has answered.
    virtual std::optional<std::filesystem::path> askSavePath(const Text& fileName) = 0;

    // Opens the progress box of the download of fileName and returns at
    // once: the box does not keep the user from the window. cancel runs when
    // the user cancels the download there.
    virtual std::unique_ptr<ProgressBox> openProgress(const Text& fileName, std::function<void()> cancel) = 0;
};

}  // namespace korvex
