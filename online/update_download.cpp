#include "online/update_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "codec/windows1252.hpp"
#include "engine/transfer.hpp"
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

// A temporary file in the target's directory (so that it can be moved into
// place in one step), removed unless it was moved there.
class UpdateDownloads::PartFile {
public:
    // nullptr when no file can be created there.
    static std::unique_ptr<PartFile> create(const std::filesystem::path& target) {
        static std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 16; ++attempt) {
            char suffix[20];
            std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
            const std::filesystem::path path = target.parent_path() / (".korvex-" + std::string(suffix) + ".part");
            // 0666 before the umask: never executable.
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0) return std::unique_ptr<PartFile>(new PartFile(fd, path));
            if (errno != EEXIST) return nullptr;
        }
        return nullptr;
    }

    ~PartFile() {
        if (fd_ >= 0) close(fd_);
        if (!committed_) unlink(path_.c_str());
    }

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool write(const Text& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Makes the file whole on disk and moves it to target, replacing a file
    // that is there.
    bool commit(const std::filesystem::path& target) {
        const bool synced = fdatasync(fd_) == 0 || errno == EINVAL;
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        if (!synced || !closed || rename(path_.c_str(), target.c_str()) != 0) return false;
        committed_ = true;
        return true;
    }

private:
    PartFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::filesystem::path path_;
    bool committed_ = false;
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
        } else if (part_->commit(target_)) {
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
        owner_.dialogs_.MsgBox(message, Buttons::OK, kUpdateTitel);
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
        dialogs_.MsgBox(NotSaved(*target), Buttons::OK, kUpdateTitel);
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
