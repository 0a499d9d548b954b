// The boxes of an update download over Qt: a save dialog and a progress
// dialog that shows the bytes received and can be cancelled.
#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>
#include <vector>

#include "online/download_dialogs.hpp"

namespace korvex {

class QtDownloadDialogs final : public DownloadDialogs {
public:
    explicit QtDownloadDialogs(QWidget* window = nullptr) : window_(window) {}

    // The window the boxes belong to.
    void setWindow(QWidget* window) { window_ = window; }

    // A modal save dialog in the user's download directory, which asks
    // before a file is replaced.
    std::optional<std::filesystem::path> askSavePath(const Text& fileName) override;

    // A progress dialog (object name "voortgangUpdate") beside the window,
    // not modal; closing it cancels like its button does.
    std::unique_ptr<ProgressBox> openProgress(const Text& fileName, std::function<void()> cancel) override;

    // For tests: the next save dialog is not shown but answered at once
    // with path (nothing: cancelled). Answers queue up.
    void setNextSavePath(std::optional<std::filesystem::path> path) { nextPaths_.push_back(std::move(path)); }
    // The file names suggested in the dialogs answered that way.
    const std::vector<Text>& suggested() const { return suggested_; }

private:
    QPointer<QWidget> window_;
    std::deque<std::optional<std::filesystem::path>> nextPaths_;
    std::vector<Text> suggested_;
};

}  // namespace korvex
