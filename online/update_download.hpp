// The download of an update that the user accepted: the address checked,
// the file saved where the user says, with a progress box, while the window
// goes on working.
#pragma once

#include <memory>
#include <vector>

#include "engine/dialogs.hpp"
#include "engine/download.hpp"
#include "online/download_dialogs.hpp"
#include "online/update_check.hpp"

namespace korvex {

// The file is replaced whole (files/file_writer.hpp): written to a
// temporary file beside the target and moved into place only once it is
// whole, so that a failed or cancelled download leaves neither a partial
// file nor a damaged older one. It gets no execute permission, whatever the
// file it replaces had, and is never run or opened.
class UpdateDownloads final : public FileDownload {
public:
    // The ports must outlive the instance.
    UpdateDownloads(Download& download, DownloadDialogs& boxes, Dialogs& dialogs);
    // Cancels the downloads under way and removes their temporary files.
    ~UpdateDownloads() override;

    UpdateDownloads(const UpdateDownloads&) = delete;
    UpdateDownloads& operator=(const UpdateDownloads&) = delete;

    // The address fetched is DownloadAddress(url): a line end or blanks
    // around it are dropped. One that is not IsDownloadAddress then fails
    // with transfer_failure::kBadAddress before anything is asked or
    // fetched.
    // Otherwise asks where to save the file (a cancel there ends it
    // quietly), starts the download and returns; its end is told in a
    // message box.
    void DoFileDownload(const Text& url) override;

    // The downloads started and not yet ended.
    std::size_t underWay() const { return jobs_.size(); }

private:
    class Job;
    class PartFile;

    // Takes the job out of the list: it ends when the returned owner goes.
    std::unique_ptr<Job> release(Job* job);

    Download& download_;
    DownloadDialogs& boxes_;
    Dialogs& dialogs_;
    std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace korvex
