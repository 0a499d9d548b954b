#include "cache/page_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace korvex::cache {

namespace {

namespace fs = std::filesystem;

// PRAGMA application_id of a Korvex page cache: "KRVX".
constexpr int kApplicationId = 0x4B525658;
constexpr int kSchemaVersion = 1;
// How long a connection waits for another that holds the store.
constexpr int kBusyMs = 1000;
// The journal is cut back to this after each checkpoint.
constexpr std::int64_t kJournalBytes = std::int64_t{4} << 20;

constexpr std::string_view kAsidePrefix = ".aside-";
constexpr std::string_view kNewPrefix = ".new-";

// A new store: its table, and what marks it as ours.
std::string Schema() {
    return "PRAGMA journal_mode=WAL;"
           "PRAGMA application_id=" +
           std::to_string(kApplicationId) + ";PRAGMA user_version=" + std::to_string(kSchemaVersion) +
           ";CREATE TABLE page("
           "  method BLOB NOT NULL, url BLOB NOT NULL, data BLOB NOT NULL,"
           "  status INTEGER NOT NULL, body BLOB NOT NULL, stored INTEGER NOT NULL,"
           "  PRIMARY KEY(method, url, data));"
           "CREATE INDEX page_by_age ON page(stored);";
}

}  // namespace

// What went wrong: a result of SQLite (code) or of a system call (code 0),
// with errno where the system gave one.
struct StoreFailure {
    int code = 0;
    int systemError = 0;
    std::string text;
    bool ofTheFile = true;  // the file at the name is the trouble: set it aside
};

namespace {

using Failure = StoreFailure;

// What SQLite says of the result code on the connection (db may be nullptr).
Failure FailureOf(sqlite3* db, int code) {
    return {code, db != nullptr ? sqlite3_system_errno(db) : 0,
            db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

[[noreturn]] void FailOf(sqlite3* db, int code) { throw FailureOf(db, code); }

[[noreturn]] void FailOfSystem(int error, const std::string& what) {
    throw Failure{0, error, what + ": " + std::strerror(error), false};
}

enum class Kind { Locked, NoRoom, NoMemory, Damaged, Unusable };

Kind KindOf(const Failure& f) {
    const int primary = f.code & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Kind::Locked;
    if (f.code == SQLITE_NOMEM || f.code == SQLITE_IOERR_NOMEM) return Kind::NoMemory;
    // A file that may not grow (a limit on file sizes) is as good as a full disk.
    if (primary == SQLITE_FULL || f.systemError == ENOSPC || f.systemError == EDQUOT || f.systemError == EFBIG) {
        return Kind::NoRoom;
    }
    return f.ofTheFile ? Kind::Damaged : Kind::Unusable;
}

// A prepared statement, reset after each use.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
        if (rc != SQLITE_OK) FailOf(db, rc);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view bytes) {
        check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC));
        return *this;
    }
    Statement& bind(int index, std::int64_t number) {
        check(sqlite3_bind_int64(statement_, index, number));
        return *this;
    }
    Statement& bindKey(const PageKey& key) { return bind(1, key.method).bind(2, key.url).bind(3, key.data); }

    // True for a row, false once done.
    bool step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        FailOf(db_, rc);
    }
    // Runs it to its end.
    void run() {
        while (step()) {
        }
    }

    std::int64_t number(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string bytes(int column) const {
        const void* data = sqlite3_column_blob(statement_, column);
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
        return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
    }

    // Ready for the next use, the bound bytes let go of.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) FailOf(db_, rc);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Resets a statement when it goes out of use, however it ends.
class InUse {
public:
    explicit InUse(Statement& statement) : statement_(statement) {}
    ~InUse() { statement_.reset(); }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    Statement* operator->() { return &statement_; }

private:
    Statement& statement_;
};

// An SQLite connection, closed with the handle.
class Database {
public:
    // Opens an existing file (or ":memory:"); a symbolic link at the name
    // is not followed.
    explicit Database(const std::string& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW) {
        const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const Failure failure = FailureOf(db_, rc);
            sqlite3_close_v2(db_);
            throw failure;
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyMs);
    }
    ~Database() { sqlite3_close_v2(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* get() const { return db_; }

    void exec(const char* sql) const {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) FailOf(db_, rc);
    }
    std::int64_t number(const char* sql) const {
        Statement statement(db_, sql);
        return statement.step() ? statement.number(0) : 0;
    }
    std::string text(const char* sql) const {
        Statement statement(db_, sql);
        return statement.step() ? statement.bytes(0) : std::string();
    }

private:
    sqlite3* db_ = nullptr;
};

// A write transaction, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(const Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        db_.exec("COMMIT");
        open_ = false;
    }

private:
    const Database& db_;
    bool open_ = true;
};

std::string SiblingName(const fs::path& path, std::string_view infix, const std::string& tail) {
    return path.string() + std::string(infix) + tail;
}

// "20261223-141502", local time.
std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Renames from to to, never over something at to; false with errno set
// when it cannot.
bool MoveAside(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE.
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// A name beside path for it to be set aside as, free for the store and its
// journal.
std::string AsideName(const fs::path& path) {
    const std::string base = SiblingName(path, kAsidePrefix, Stamp());
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (!Exists(name) && !Exists(name + "-wal") && !Exists(name + "-journal")) return name;
    }
}

// The directory, readable and writable by the user only; the missing ones
// on its way are made so too.
void MakePrivateDirectory(const fs::path& directory) {
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        if (directory.has_parent_path() && directory.parent_path() != directory) {
            MakePrivateDirectory(directory.parent_path());
        }
        if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) FailOfSystem(errno, directory.string());
    }
    struct stat st;
    if (stat(directory.c_str(), &st) != 0) FailOfSystem(errno, directory.string());
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) chmod(directory.c_str(), 0700);
}

// Makes a new, empty store at path: whole, beside it, and then linked to
// the name, so that the name never holds a store half made. One that
// another process made there meanwhile is kept.
void BeginStore(const fs::path& path) {
    MakePrivateDirectory(path.parent_path());
    std::string temporary = SiblingName(path.parent_path() / ("." + path.filename().string()), kNewPrefix, "XXXXXX");
    const int fd = mkstemp(temporary.data());  // 0600
    if (fd < 0) FailOfSystem(errno, path.parent_path().string());
    close(fd);
    try {
        Database db(temporary);
        db.exec(Schema().c_str());
    } catch (Failure& failure) {
        unlink(temporary.c_str());
        failure.ofTheFile = false;  // what failed is making one, not a file at the name
        throw;
    }
    const int linked = link(temporary.c_str(), path.c_str());
    const int error = errno;
    unlink(temporary.c_str());
    if (linked != 0 && error != EEXIST) FailOfSystem(error, path.string());
}

}  // namespace

std::string CaptionNote(Trouble trouble) {
    switch (trouble) {
        case Trouble::SetAside:
            return "paginacache opzijgezet";
        case Trouble::Unusable:
            return "zonder paginacache";
        case Trouble::Locked:
            return "paginacache bezet";
        case Trouble::NoRoom:
            return "paginacache vol";
    }
    return {};
}

class PageStore::Connection {
public:
    using Waiting = PageStore::Waiting;

    // The store at file, checked to be one of ours; or one in memory.
    explicit Connection(const std::string& file, bool inMemory = false)
        : db_(inMemory ? ":memory:" : file,
              inMemory ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW) {
        if (inMemory) {
            db_.exec(Schema().c_str());
        } else {
            check();
        }
        db_.exec("PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;");
        // A short run ends without a checkpoint of its own (and the wait on
        // the disk that comes with it): the journal stays for the next.
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        db_.exec(("PRAGMA journal_size_limit=" + std::to_string(kJournalBytes)).c_str());
        find_ = std::make_unique<Statement>(db_.get(),
                                            "SELECT status, body, stored FROM page "
                                            "WHERE method = ?1 AND url = ?2 AND data = ?3");
        keep_ = std::make_unique<Statement>(db_.get(), "INSERT OR REPLACE INTO page VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        expire_ = std::make_unique<Statement>(db_.get(), "DELETE FROM page WHERE stored <= ?1 OR stored > ?2");
        evict_ = std::make_unique<Statement>(
            db_.get(), "DELETE FROM page WHERE rowid = (SELECT rowid FROM page ORDER BY stored, rowid LIMIT 1)");
        pageCount_ = std::make_unique<Statement>(db_.get(), "PRAGMA page_count");
        freePages_ = std::make_unique<Statement>(db_.get(), "PRAGMA freelist_count");
        pageSize_ = static_cast<std::uint64_t>(db_.number("PRAGMA page_size"));
    }

    std::optional<KeptAnswer> find(const PageKey& key, std::int64_t now, std::int64_t lifetime) {
        InUse find(*find_);
        if (!find->bindKey(key).step()) return std::nullopt;
        const std::int64_t stored = find->number(2);
        if (stored > now || now - stored >= lifetime) return std::nullopt;
        return KeptAnswer{static_cast<int>(find->number(0)), find->bytes(1)};
    }

    void keep(const std::vector<Waiting>& answers, std::int64_t now, std::int64_t lifetime, std::uint64_t maxBytes) {
        Transaction transaction(db_);
        {
            InUse expire(*expire_);
            expire->bind(1, now - lifetime).bind(2, now).run();
        }
        for (const Waiting& waiting : answers) {
            InUse keep(*keep_);
            keep->bindKey(waiting.key)
                .bind(4, std::int64_t{waiting.answer.status})
                .bind(5, waiting.answer.body)
                .bind(6, waiting.stored)
                .run();
        }
        while (usedBytes() > maxBytes) {
            InUse evict(*evict_);
            evict->run();
            if (sqlite3_changes(db_.get()) == 0) break;
        }
        transaction.commit();
    }

    // Removes every entry, and what they leave in the file and its journal.
    long clear() {
        long entries = 0;
        {
            Transaction transaction(db_);
            entries = static_cast<long>(db_.number("SELECT count(*) FROM page"));
            db_.exec("DELETE FROM page");
            transaction.commit();
        }
        db_.exec("VACUUM");
        // Left to a later checkpoint when a reader is in the way.
        sqlite3_exec(db_.get(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        return entries;
    }

private:
    // What the file holds must be a store of ours, which can be written.
    void check() {
        if (sqlite3_db_readonly(db_.get(), "main") == 1) throw Failure{SQLITE_READONLY, 0, "alleen te lezen"};
        if (db_.number("PRAGMA application_id") != kApplicationId) {
            throw Failure{SQLITE_NOTADB, 0, "geen paginacache van Korvex"};
        }
        const std::int64_t version = db_.number("PRAGMA user_version");
        // A store of a later version of Korvex is left to it.
        if (version > kSchemaVersion) throw Failure{0, 0, "van een nieuwere versie van Korvex", false};
        if (version != kSchemaVersion) throw Failure{SQLITE_NOTADB, 0, "geen paginacache van Korvex"};
        if (db_.text("PRAGMA journal_mode") != "wal") db_.exec("PRAGMA journal_mode=WAL");
    }

    // What the pages in use of the file take up, in bytes.
    std::uint64_t usedBytes() {
        const auto count = [](Statement& pragma) {
            InUse use(pragma);
            return use->step() ? use->number(0) : 0;
        };
        return static_cast<std::uint64_t>(count(*pageCount_) - count(*freePages_)) * pageSize_;
    }

    Database db_;
    std::unique_ptr<Statement> find_;
    std::unique_ptr<Statement> keep_;
    std::unique_ptr<Statement> expire_;
    std::unique_ptr<Statement> evict_;
    std::unique_ptr<Statement> pageCount_;
    std::unique_ptr<Statement> freePages_;
    std::uint64_t pageSize_ = 0;
};

PageStore::PageStore(std::filesystem::path path, StoreLimits limits, Tell tell)
    : now([] { return static_cast<std::int64_t>(std::time(nullptr)); }),
      path_(std::move(path)),
      limits_(limits),
      tell_(std::move(tell)) {}

PageStore::PageStore(StoreLimits limits) : PageStore({}, limits, {}) { inMemory_ = true; }

PageStore::~PageStore() { flush(); }

std::optional<KeptAnswer> PageStore::find(const PageKey& key) {
    const std::int64_t at = now();
    const std::int64_t lifetime = std::chrono::seconds(limits_.lifetime).count();
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
        if (it->key != key) continue;
        if (it->stored > at || at - it->stored >= lifetime) break;
        ++counters_.found;
        return it->answer;
    }
    Connection* c = connection();
    if (c == nullptr) {
        ++counters_.missed;
        return std::nullopt;
    }
    try {
        std::optional<KeptAnswer> answer = c->find(key, at, lifetime);
        ++(answer ? counters_.found : counters_.missed);
        return answer;
    } catch (const Failure& failure) {
        ++counters_.missed;
        failed(failure);
    } catch (const std::bad_alloc&) {
        ++counters_.missed;
    }
    return std::nullopt;
}

void PageStore::keep(const PageKey& key, const KeptAnswer& answer) {
    if (key.method.size() + key.url.size() + key.data.size() + answer.body.size() > limits_.maxBytes) return;
    waiting_.push_back(Waiting{key, answer, now()});
    if (waiting_.size() >= kMostWaiting) flush();
}

void PageStore::flush() {
    if (waiting_.empty()) return;
    const long count = static_cast<long>(waiting_.size());
    Connection* c = connection();
    try {
        if (c != nullptr) {
            c->keep(waiting_, now(), std::chrono::seconds(limits_.lifetime).count(), limits_.maxBytes);
            counters_.kept += count;
            waiting_.clear();
            return;
        }
    } catch (const Failure& failure) {
        failed(failure);
    } catch (const std::bad_alloc&) {
    }
    counters_.dropped += count;
    waiting_.clear();
}

// The connection, opened (the store begun) when there is none yet; nullptr
// while the store is not to be asked.
PageStore::Connection* PageStore::connection() {
    if (connection_ != nullptr) return connection_.get();
    if (unusable_ || std::chrono::steady_clock::now() < restUntil_) return nullptr;
    try {
        open();
    } catch (const Failure& failure) {
        failed(failure);
    } catch (const std::bad_alloc&) {
    }
    return connection_.get();
}

void PageStore::open() {
    if (inMemory_) {
        connection_ = std::make_unique<Connection>("", true);
        return;
    }
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) FailOfSystem(errno, path_.string());
        BeginStore(path_);
    } else if (!S_ISREG(st.st_mode)) {
        throw Failure{SQLITE_CANTOPEN, 0, "geen gewoon bestand"};
    }
    connection_ = std::make_unique<Connection>(path_.string());
}

void PageStore::failed(const Failure& failure) {
    const std::string where = "de paginacache " + path_.string();
    switch (KindOf(failure)) {
        case Kind::Locked:
            restUntil_ = std::chrono::steady_clock::now() + rest;
            tellOnce(Trouble::Locked, where + " is bezet door een ander programma (" + failure.text +
                                          "); wat niet gelezen of bewaard kan worden, wordt bij de bronnen gevraagd");
            return;
        case Kind::NoRoom:
            if (connection_ == nullptr) restUntil_ = std::chrono::steady_clock::now() + rest;
            tellOnce(Trouble::NoRoom, where + " kan niet worden bijgewerkt: de schijf is vol (" + failure.text +
                                          "); nieuwe pagina's worden niet bewaard");
            return;
        case Kind::NoMemory:
            return;
        case Kind::Unusable:
            giveUp(where + " is onbruikbaar (" + failure.text + "); Korvex zoekt deze keer zonder");
            return;
        case Kind::Damaged:
            connection_.reset();
            if (settingAside_) {
                giveUp(where + " is ook na het opzijzetten onbruikbaar (" + failure.text +
                       "); Korvex zoekt deze keer zonder");
            } else {
                setAside(failure.text);
            }
            return;
    }
}

// Renames the store and its journal out of the way and begins a new one.
void PageStore::setAside(const std::string& reason) {
    const std::string where = "de paginacache " + path_.string();
    const std::string aside = AsideName(path_);
    for (const char* journal : {"-wal", "-journal"}) {
        const std::string from = path_.string() + journal;
        if (Exists(from)) MoveAside(from, aside + journal);
    }
    unlink((path_.string() + "-shm").c_str());
    if (MoveAside(path_.string(), aside)) {
        tell(Trouble::SetAside, where + " is onbruikbaar (" + reason + ") en is opzijgezet als " +
                                    fs::path(aside).filename().string() + "; er wordt een nieuwe begonnen");
    } else if (errno != ENOENT) {  // gone meanwhile: a new one is begun all the same
        giveUp(where + " is onbruikbaar (" + reason + ") en kan niet opzij worden gezet (" + std::strerror(errno) +
               "); Korvex zoekt deze keer zonder");
        return;
    }
    settingAside_ = true;
    try {
        open();
    } catch (const Failure& failure) {
        failed(failure);
    } catch (const std::bad_alloc&) {
    }
    settingAside_ = false;
}

void PageStore::giveUp(const std::string& text) {
    connection_.reset();
    unusable_ = true;
    tellOnce(Trouble::Unusable, text);
}

void PageStore::tellOnce(Trouble trouble, const std::string& text) {
    const unsigned bit = 1u << static_cast<unsigned>(trouble);
    if ((told_ & bit) != 0) return;
    told_ |= bit;
    tell(trouble, text);
}

void PageStore::tell(Trouble trouble, const std::string& text) {
    if (tell_) tell_(StoreNotice{trouble, text});
}

Cleared ClearPageStore(const std::filesystem::path& path) {
    Cleared cleared;
    if (Exists(path.string())) {
        try {
            cleared.entries = PageStore::Connection(path.string()).clear();
        } catch (const Failure& failure) {
            if (KindOf(failure) == Kind::Locked) {
                throw std::runtime_error("de paginacache " + path.string() + " is bezet door een ander programma (" +
                                         failure.text + ")");
            }
            // Not a store that can be opened: its files go.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
                const std::string file = path.string() + suffix;
                if (Exists(file) && std::remove(file.c_str()) != 0) {
                    throw std::runtime_error(file + " kan niet worden verwijderd: " + std::strerror(errno));
                }
            }
        }
    }
    // The stores set aside, and new ones never finished.
    const std::string name = path.filename().string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
        const std::string other = entry.path().filename().string();
        const bool aside = other.rfind(name + std::string(kAsidePrefix), 0) == 0;
        const bool unfinished = other.rfind("." + name + std::string(kNewPrefix), 0) == 0;
        if (!aside && !unfinished) continue;
        std::error_code removing;
        fs::remove_all(entry.path(), removing);
        if (removing) {
            throw std::runtime_error(entry.path().string() + " kan niet worden verwijderd: " + removing.message());
        }
        // A store and its journal count as one.
        if (!other.ends_with("-wal") && !other.ends_with("-shm") && !other.ends_with("-journal")) ++cleared.files;
    }
    return cleared;
}

}  // namespace korvex::cache
