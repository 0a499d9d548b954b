#include "online/update_download.hpp"

#include <algorithm>

#include "codec/windows1252.hpp"
#include "engine/transfer.hpp"
#include "files/file_error.hpp"
#include "files/file_writer.hpp"
#include "online/download_address.hpp"

namespace korvex {

namespace {

// A path as the messages show it: the file system's UTF-8 as engine text.
Text Shown(const std::filesystem::path& path) { return Utf8ToWindows1252(path.string()); }

Text Saved(const std::filesystem::path& target) { return "De update is opgeslagen als " + Shown(target) + "."; }

Text NotSaved(const std::filesystem::path& target) {
    return "De update kon niet worden opgeslagen als " + Shown(target) + "." + kCrLf + kProbeerLater;
}

Text NotFetched(const Text& info) {
    return "De update kon niet worden opgehaald: " + info + "." + kCrLf + kProbeerLater;
}

}  // namespace

// The file being downloaded, replaced whole (files/file_writer.hpp): a
// temporary file beside the target until the download is whole. It is
// never made executable.
class UpdateDownloads::PartFile {
public:
    // nullptr when the target cannot be written.
    static std::unique_ptr<PartFile> create(const std::filesystem::path& target) {
        try {
            return std::unique_ptr<PartFile>(new PartFile(target));
        } catch (const FileError&) {
            return nullptr;
        }
    }

    bool write(const Text& bytes) {
        try {
            file_.write(bytes);
            return true;
        } catch (const FileError&) {
            return false;
        }
    }

    // Makes the file whole on disk and moves it to target, replacing a file
    // that is there.
    bool commit() {
        try {
            file_.commit();
            return true;
        } catch (const FileError&) {
            return false;
        }
    }

private:
    static constexpr WriteRules kRules{.newFileMode = 0666, .permitted = 0666};

    explicit PartFile(const std::filesystem::path& target) : file_(target, kRules) {}

    FileWriter file_;
};

// One download, from the start of the transfer to the message that ends it.
class UpdateDownloads::Job {
public:
    Job(UpdateDownloads& owner, Text fileName, std::filesystem::path target, std::unique_ptr<PartFile> part)
        : owner_(owner), fileName_(std::move(fileName)), target_(std::move(target)), part_(std::move(part)) {}

    void start(const Text& url) {
        progress_ = owner_.boxes_.openProgress(fileName_, [this] { cancel(); });
        // Every address a redirect leads to is checked as the first was.
        running_ = owner_.download_.get(
            url, {[this](const Text& piece, std::int64_t total) { received(piece, total); },
                  [this](int failure, const Text& info) { finished(failure, info); }, IsDownloadAddress});
    }

private:
    void received(const Text& piece, std::int64_t total) {
        if (!part_->write(piece)) {
            const auto self = owner_.release(this);
            running_.reset();
            end(NotSaved(target_));
            return;
        }
        receivedBytes_ += static_cast<std::int64_t>(piece.size());
        progress_->show(receivedBytes_, total);
    }

    void finished(int failure, const Text& info) {
        const auto self = owner_.release(this);
        running_.reset();
        if (failure != 0) {
            end(NotFetched(info));
        } else if (part_->commit()) {
            end(Saved(target_));
        } else {
            end(NotSaved(target_));
        }
    }

    void cancel() {
        const auto self = owner_.release(this);
        running_.reset();
        part_.reset();
        progress_.reset();
    }

    // Closes the progress box, removes what was not moved into place and
    // tells the user.
    void end(const Text& message) {
        part_.reset();
        progress_.reset();
        owner_.dialogs_.MsgBox(message, Buttons::OK, kKorvexUpdate);
    }

    UpdateDownloads& owner_;
    const Text fileName_;
    const std::filesystem::path target_;
    std::unique_ptr<PartFile> part_;
    std::unique_ptr<ProgressBox> progress_;
    std::int64_t receivedBytes_ = 0;
    std::unique_ptr<Download::Running> running_;  // goes first: no event runs after it
};

UpdateDownloads::UpdateDownloads(Download& download, DownloadDialogs& boxes, Dialogs& dialogs)
    : download_(download), boxes_(boxes), dialogs_(dialogs) {}

UpdateDownloads::~UpdateDownloads() = default;

void UpdateDownloads::DoFileDownload(const Text& url) {
    const Text address = DownloadAddress(url);
    if (!IsDownloadAddress(address)) throw StepFailure(transfer_failure::kBadAddress, "not a download address");
    const Text fileName = DownloadFileName(address);
    const auto target = boxes_.askSavePath(fileName);
    if (!target) return;
    auto part = PartFile::create(*target);
    if (part == nullptr) {
        dialogs_.MsgBox(NotSaved(*target), Buttons::OK, kKorvexUpdate);
        return;
    }
    auto job = std::make_unique<Job>(*this, fileName, *target, std::move(part));
    job->start(address);
    jobs_.push_back(std::move(job));
}

std::unique_ptr<UpdateDownloads::Job> UpdateDownloads::release(Job* job) {
    const auto found = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
    if (found == jobs_.end()) return nullptr;
    std::unique_ptr<Job> owned = std::move(*found);
    jobs_.erase(found);
    return owned;
}

}  // namespace korvex
