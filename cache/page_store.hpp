// The store of the page cache: the sources' answers kept in an SQLite file,
// pages.sqlite in the user's cache directory, for a number of hours. The
// window and any number of korvex-lookup runs use one file at once: it is
// kept in WAL mode, and a connection waits a moment for another that writes.
//
// A store never breaks a search. Whatever goes wrong with the file makes a
// request a miss (it goes to its source), and a write that fails is counted
// and dropped:
// - a file that cannot be used as a store (damaged, cut short, not one of
//   ours, read-only, unreadable, a directory at its name) is set aside:
//   renamed beside it as pages.sqlite.aside-YYYYMMDD-HHMMSS, with its
//   journal, and a new store is begun in its place;
// - a store that another process holds locked, and one on a full disk, is
//   left as it is (renamed under the process that holds it open, its
//   journal would be lost to both). A locked one is not asked again for a
//   minute; on a full disk the store is still read, what would be written
//   is dropped, and one that cannot even be opened there is not asked for
//   a minute;
// - what cannot be helped (the directory cannot be written) leaves the run
//   without a cache.
// Each of these is told once: the program says it on standard error, the
// window also in its caption.
//
// A new store is made whole beside the name and then linked to it, so that
// the name never holds a store half made; SQLite's journal keeps each
// change whole, so that a process killed at any moment leaves a store that
// opens. The directory is made readable by the user only (0700), the files
// likewise (0600): they hold names and addresses. Deleted entries are
// overwritten, not only unlinked.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex::cache {

struct StoreFailure;

// What an answer is kept under: the request as the source sees it.
struct PageKey {
    std::string method;  // "GET" or "POST"
    std::string url;
    std::string data;  // the body of a POST, "" for a GET

    bool operator==(const PageKey&) const = default;
};

// What is kept of an answer: what the procedures read of it.
struct KeptAnswer {
    int status = 0;
    std::string body;
};

struct StoreLimits {
    std::chrono::hours lifetime{168};                  // how long an entry is used
    std::uint64_t maxBytes = std::uint64_t{64} << 20;  // what the entries may take up in the file
};

// What went wrong with the store, told once for each kind.
enum class Trouble {
    SetAside,  // the file was renamed and a new store begun
    Unusable,  // no store this run
    Locked,    // another process holds it; asked again in a minute
    NoRoom,    // the disk is full; writes are dropped
};

struct StoreNotice {
    Trouble trouble;
    std::string text;  // one line, Dutch, naming the file and the reason
};

// What clearing removed.
struct Cleared {
    long entries = 0;  // entries of the store
    long files = 0;    // stores set aside, and unfinished new ones
};

// The short words of the window's caption for a trouble of the store.
std::string CaptionNote(Trouble trouble);

class PageStore {
public:
    using Tell = std::function<void(const StoreNotice&)>;

    // A store in the file at path, opened (or begun) at its first use.
    PageStore(std::filesystem::path path, StoreLimits limits, Tell tell);
    // A store in memory, for one run.
    explicit PageStore(StoreLimits limits);
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // The answer kept for key, while it is younger than the lifetime.
    std::optional<KeptAnswer> find(const PageKey& key);
    // Keeps answer under key, in place of one kept before, and makes room
    // for it by removing the oldest entries (those past their lifetime
    // first). An answer larger than the bound is not kept. It is written
    // with those kept after it at the next flush (at the latest once
    // kMostWaiting wait, and when the store goes); find sees it at once.
    void keep(const PageKey& key, const KeptAnswer& answer);
    // Writes what waits to be written, in one transaction.
    void flush();
    bool waiting() const { return !waiting_.empty(); }

    // The most answers that wait for a flush.
    static constexpr std::size_t kMostWaiting = 32;

    struct Counters {
        long found = 0;    // requests answered
        long missed = 0;   // requests not answered (none kept, too old, or the store could not be read)
        long kept = 0;     // answers written
        long dropped = 0;  // answers that could not be written
    };
    const Counters& counters() const { return counters_; }

    // The store's file ("" in memory).
    const std::filesystem::path& path() const { return path_; }

    // Seconds since the epoch, by which entries age; a test may set its own.
    std::function<std::int64_t()> now;
    // How long the store is not asked after another process held it
    // locked, or the disk was full when it was opened.
    std::chrono::steady_clock::duration rest = std::chrono::minutes(1);

private:
    class Connection;
    friend Cleared ClearPageStore(const std::filesystem::path& path);

    Connection* connection();
    void open();
    void failed(const StoreFailure& failure);
    void setAside(const std::string& reason);
    void giveUp(const std::string& text);
    void tellOnce(Trouble trouble, const std::string& text);
    void tell(Trouble trouble, const std::string& text);

    std::filesystem::path path_;
    StoreLimits limits_;
    Tell tell_;
    std::unique_ptr<Connection> connection_;
    struct Waiting {
        PageKey key;
        KeptAnswer answer;
        std::int64_t stored;
    };
    std::vector<Waiting> waiting_;
    bool inMemory_ = false;
    bool unusable_ = false;      // given up on for this run
    bool settingAside_ = false;  // the new store after a set-aside is being begun
    std::chrono::steady_clock::time_point restUntil_{};
    unsigned told_ = 0;  // a bit for each Trouble told once
    Counters counters_;
};

// Removes every entry of the store at path (in a store another program
// uses at the same time, through SQLite, so that it goes on with an empty
// store) and the stores set aside beside it. A store that cannot be opened
// is removed with its journal. Throws std::runtime_error with the reason
// when it cannot be done (another process holds the store locked).
Cleared ClearPageStore(const std::filesystem::path& path);

}  // namespace korvex::cache
