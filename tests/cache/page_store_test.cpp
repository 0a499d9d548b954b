// The page cache's store: what it keeps and for how long, its bound, its
// sharing between processes, kills in the middle of a write, and clearing.
#include "cache/page_store.hpp"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cache/store_files.hpp"
#include "tests/support/temp_directory.hpp"

namespace korvex::cache {
namespace {

namespace fs = std::filesystem;
using testing::Notices;
using testing::TempDirectory;

// A GET has no form, so its data part is empty; the two helpers differ in the method and in that
// part.
PageKey Get(const std::string& url) { return {"GET", url, ""}; }
PageKey Post(const std::string& url, const std::string& data) { return {"POST", url, data}; }

// The store's file lies in a directory that the fixture does not create, so opening a store has to
// make it. The notices collect what a store tells, and a test that expects no trouble checks that
// they stayed empty.
class Store : public ::testing::Test {
protected:
    fs::path file() const { return dir / "korvex" / "pages.sqlite"; }
    // Each call opens another store on the same file, which lets a test look at the file through a
    // store with nothing in memory.
    PageStore open(StoreLimits limits = {}) { return PageStore(file(), limits, notices.tell()); }

    TempDirectory dir;
    Notices notices;
};

// Each part of the request tells entries apart: the method, the whole
// address with its query, and the posted form.
TEST_F(Store, KeepsEachAnswerUnderItsWholeRequest) {
    PageStore store = open();
    // Neighbouring keys differ in one part only: a shorter call, an added "%20", or GET in place
    // of POST for one address. The last body is built from a list of characters because a plain
    // literal would end at its nul byte.
    const std::vector<std::pair<PageKey, std::string>> kept = {
        {Get("http://ezat/cgi?roepnaam=PA3XYZ"), "registry PA3XYZ"},
        {Get("http://ezat/cgi?roepnaam=PA3XY"), "registry PA3XY"},
        {Post("http://veron/clbk.cgi", "call=PA3XYZ"), "callbook PA3XYZ"},
        {Post("http://veron/clbk.cgi", "call=PA3XYZ%20"), "callbook PA3XYZ blank"},
        {Get("http://veron/clbk.cgi"), "callbook by GET"},
        {Get("http://ezat/bytes"), std::string{'\0', '\xFF', '\x80'} + " nul and high bytes"},
    };
    // All are stored before the first is looked up, so two keys taken for one would show up as a
    // wrong body.
    for (const auto& [key, body] : kept) store.keep(key, {200, body});
    for (const auto& [key, body] : kept) {
        const auto found = store.find(key);
        ASSERT_TRUE(found) << key.method << " " << key.url << " " << key.data;
        EXPECT_EQ(found->body, body);
        EXPECT_EQ(found->status, 200);
    }
    EXPECT_FALSE(store.find(Post("http://veron/clbk.cgi", "call=PA0NIE")));
    EXPECT_FALSE(store.find(Get("http://ezat/cgi?roepnaam=PA3XYZ&x")));

    // Keeping under a key already present replaces the body.
    store.keep(kept[0].first, {200, "newer"});
    EXPECT_EQ(store.find(kept[0].first)->body, "newer");
    EXPECT_TRUE(notices.told.empty());
}

struct Age {
    const char* name;
    std::int64_t storedAgo;  // seconds before the find
    bool found;
    friend void PrintTo(const Age& a, std::ostream* os) { *os << a.name; }
};

class Lifetime : public Store, public ::testing::WithParamInterface<Age> {};

// An entry is used while it is younger than the lifetime; one from the
// future (the clock was set back) is not trusted.
TEST_P(Lifetime, AnEntryIsUsedWhileItIsYoung) {
    // The lifetime is two hours; the bound of 1 MiB is far more than the one small page needs, so
    // only age can remove it.
    PageStore store = open(StoreLimits{std::chrono::hours(2), 1 << 20});
    std::int64_t now = 1'800'000'000;
    // The store asks this function for the time, so the test can move the clock without waiting.
    store.now = [&] { return now; };
    store.keep(Get("http://ezat/x"), {200, "page"});
    now += GetParam().storedAgo;
    // The same check is made before and after the flush, because an entry still waiting to be
    // written must follow the same age rule as one in the file.
    EXPECT_EQ(store.find(Get("http://ezat/x")).has_value(), GetParam().found) << "waiting to be written";
    store.flush();
    EXPECT_EQ(store.find(Get("http://ezat/x")).has_value(), GetParam().found) << "written";
}

// The limit itself is excluded: at 7199 seconds the entry is found, at 7200 it is not. An age of
// -1 puts the clock one second before the moment of storing.
INSTANTIATE_TEST_SUITE_P(Ages, Lifetime,
                         ::testing::Values(Age{"Fresh", 0, true}, Age{"AlmostTwoHours", 2 * 3600 - 1, true},
                                           Age{"TwoHours", 2 * 3600, false}, Age{"ADay", 24 * 3600, false},
                                           Age{"FromTheFuture", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Filled far past its bound, the store keeps the newest entries and drops
// the oldest first; the file stays near the bound.
TEST_F(Store, TheOldestEntriesMakeRoomAndTheFileStaysWithinTheBound) {
    constexpr std::uint64_t kBound = 256 << 10;
    PageStore store = open(StoreLimits{std::chrono::hours(1), kBound});
    std::int64_t now = 1'800'000'000;
    store.now = [&] { return now; };
    const std::string body(10 << 10, 'x');
    constexpr int kEntries = 200;  // 2 MB in all
    for (int i = 0; i < kEntries; ++i) {
        // Each entry gets its own second, so which one is the oldest is never in doubt.
        store.keep(Get("http://ezat/" + std::to_string(i)), {200, body});
        now += 1;
    }
    store.flush();
    int kept = 0;
    bool keptSinceTheFirst = false;
    for (int i = 0; i < kEntries; ++i) {
        const bool found = store.find(Get("http://ezat/" + std::to_string(i))).has_value();
        // Once one entry is found, each later one has to be found too. If 179 were there and 180
        // were missing, a newer entry would have been dropped before an older one.
        EXPECT_FALSE(keptSinceTheFirst && !found) << "entry " << i << " went before one older than it";
        keptSinceTheFirst = keptSinceTheFirst || found;
        kept += found ? 1 : 0;
    }
    EXPECT_TRUE(store.find(Get("http://ezat/" + std::to_string(kEntries - 1))));
    // The bodies alone allow at most 25 entries: 25 times 10240 is 256000, under the bound of
    // 262144, and 26 would be 266240. The lower limit leaves room for keys, overhead and dropping
    // a few more than needed.
    EXPECT_GE(kept, 15);
    EXPECT_LE(kept, 25);
    EXPECT_LE(fs::file_size(file()), kBound + (64 << 10));

    // An answer that would not fit even in an empty store is not kept.
    store.keep(Get("http://ezat/big"), {200, std::string(kBound, 'y')});
    store.flush();
    EXPECT_FALSE(store.find(Get("http://ezat/big")));
    EXPECT_TRUE(store.find(Get("http://ezat/" + std::to_string(kEntries - 1))));
}

TEST_F(Store, ItsDirectoryAndFilesAreTheUsersOnly) {
    // This umask would leave new files at 0644 and directories at 0755, so the exact modes checked
    // below must come from the store. It belongs to the whole process and is therefore put back
    // afterwards.
    const mode_t before = umask(022);
    {
        PageStore store = open();
        store.keep(Get("http://ezat/x"), {200, "J. Jansen, Kerkstraat 1"});
        store.flush();
        // The modes are read while the store is open, since SQLite normally removes the "-wal" and
        // "-shm" files when the last connection closes.
        for (const fs::path& path :
             {file().parent_path(), file(), fs::path(file().string() + "-wal"), fs::path(file().string() + "-shm")}) {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_mode & 0777, fs::is_directory(path) ? 0700u : 0600u) << path;
        }
    }
    umask(before);
    EXPECT_TRUE(testing::Beginning(file().parent_path(), ".").empty()) << "no unfinished store is left";
}

// The window and a korvex-lookup run write into one store at once: each
// finds what the other kept.
TEST_F(Store, TwoProcessesShareOneStoreAtOnce) {
    constexpr int kEach = 150;
    // No flush is called here, so what still waits has to reach the file when the store closes as
    // this function returns.
    const auto writeAll = [&](const std::string& who) {
        PageStore store = open();
        for (int i = 0; i < kEach; ++i) store.keep(Get("http://ezat/" + who + std::to_string(i)), {200, who});
        return store.counters().dropped;
    };
    // The fork comes before either process opens the store, because an SQLite connection must not
    // be carried over a fork.
    const pid_t child = fork();
    // _exit ends the child without running the test program's own exit work. The exit status tells
    // the parent whether any answer was dropped.
    if (child == 0) _exit(writeAll("child") == 0 ? 0 : 1);
    EXPECT_EQ(writeAll("parent"), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child dropped answers";

    // A newly opened store has to read from the file, not from what either writer held in memory.
    PageStore store = open();
    for (const char* who : {"child", "parent"}) {
        for (int i = 0; i < kEach; ++i) {
            const auto found = store.find(Get("http://ezat/" + std::string(who) + std::to_string(i)));
            ASSERT_TRUE(found) << who << i;
            EXPECT_EQ(found->body, who);
        }
    }
    EXPECT_TRUE(notices.told.empty());
}

// Killed at any moment of its writes, a process leaves a store that opens
// and holds every entry it finished.
TEST_F(Store, AKillAtAnyMomentLeavesAStoreThatOpens) {
    const std::string body(3000, 'k');
    // The rounds use one file, so each child opens the store that the previous kill left behind.
    // The round number in the address keeps their entries apart.
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            // Every other round small enough that it evicts as it goes.
            PageStore store = open(StoreLimits{std::chrono::hours(1), round % 2 == 0 ? 64u << 20 : 96u << 10});
            // The loop has no end; the child stops only when it is killed.
            for (long i = 0;; ++i) {
                store.keep(Get("http://ezat/" + std::to_string(round) + "/" + std::to_string(i)), {200, body});
                // The byte goes out after the flush, so once the parent reads it, entries 0 to 20
                // of this round are known to be written.
                if (i == 20) {
                    store.flush();
                    [[maybe_unused]] const ssize_t n = write(ready[1], "r", 1);
                }
            }
        }
        // With its own write end closed, the parent's read returns 0 if the child dies early,
        // instead of waiting forever.
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // The delay grows from 0 to 16500 microseconds, so the kills fall at different points of
        // the writing.
        std::this_thread::sleep_for(std::chrono::microseconds(1500 * round));
        kill(child, SIGKILL);
        // The child must be gone before its file is examined.
        waitpid(child, nullptr, 0);

        EXPECT_EQ(testing::IntegrityOf(file()), "ok") << "round " << round;
        PageStore store = open();
        // Only the rounds with the large bound can promise entry 19. With 96 KiB there is room for
        // some 32 bodies of 3000 bytes, so it may have been dropped to make room.
        if (round % 2 == 0) {
            EXPECT_TRUE(store.find(Get("http://ezat/" + std::to_string(round) + "/19"))) << "round " << round;
        }
        store.keep(Get("http://ezat/after"), {200, "after"});
        EXPECT_TRUE(store.find(Get("http://ezat/after"))) << "round " << round;
    }
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(notices.told.empty()) << notices.told.front().text;
}

TEST_F(Store, InMemoryItKeepsForItsOwnRunAndWritesNothing) {
    PageStore store{StoreLimits{}};
    store.keep(Get("http://ezat/x"), {200, "page"});
    EXPECT_EQ(store.find(Get("http://ezat/x"))->body, "page");
    EXPECT_FALSE(fs::exists(file().parent_path()));
}

// Clearing empties the store also for a process that has it open, and
// removes the stores set aside and new ones never finished.
TEST_F(Store, ClearRemovesEveryEntryAndWhatWasSetAside) {
    PageStore other = open();
    for (int i = 0; i < 5; ++i) other.keep(Get("http://ezat/" + std::to_string(i)), {200, "J. Jansen"});
    other.flush();
    // Beside the store lie one set aside, its journal, a new one never finished, and an export
    // that has nothing to do with the cache and must survive.
    testing::WriteBytes(fs::path(file().string() + ".aside-20260101-120000"), "old store");
    testing::WriteBytes(fs::path(file().string() + ".aside-20260101-120000-wal"), "its journal");
    testing::WriteBytes(file().parent_path() / ".pages.sqlite.new-Ab12Cd", "");
    testing::WriteBytes(file().parent_path() / "return.txt", "export");

    const Cleared cleared = ClearPageStore(file());
    EXPECT_EQ(cleared.entries, 5);
    // Three names disappear but the count is 2, so it is not a plain number of names removed.
    EXPECT_EQ(cleared.files, 2);
    EXPECT_EQ(testing::NamesIn(file().parent_path()),
              (std::set<std::string>{"pages.sqlite", "pages.sqlite-wal", "pages.sqlite-shm", "return.txt"}));
    // The store opened earlier must see the clearing as well, and not answer from something it
    // remembers.
    EXPECT_FALSE(other.find(Get("http://ezat/0")));
    other.keep(Get("http://ezat/new"), {200, "new"});
    other.flush();
    // The counter runs over the life of the open store: 5 before the clearing and 1 after it.
    EXPECT_EQ(other.counters().kept, 6);
    EXPECT_TRUE(other.find(Get("http://ezat/new")));
    EXPECT_TRUE(notices.told.empty());
    // SQLite can leave the content of deleted rows in free pages, so finding no entry is not proof
    // enough and the bytes of the file are searched too.
    EXPECT_EQ(testing::FileBytes(file()).find("J. Jansen"), std::string::npos) << "nothing left of the entries";
}

TEST_F(Store, ClearRemovesAFileThatIsNoStoreAndFailsOnALockedOne) {
    fs::create_directories(file().parent_path());
    // These bytes are no SQLite database, so there are no entries to count and the whole file is
    // removed.
    testing::WriteBytes(file(), std::string(8192, 'g'));
    EXPECT_EQ(ClearPageStore(file()).entries, 0);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(ClearPageStore(file()).entries, 0) << "nothing there: nothing to do";

    PageStore store = open();
    store.keep(Get("http://ezat/x"), {200, "page"});
    store.flush();
    // The lock is held until the test ends. Clearing has to fail aloud here, since a normal return
    // would claim that the entries are gone.
    const testing::LockHolder holder(file());
    EXPECT_THROW(ClearPageStore(file()), std::runtime_error);
}

}  // namespace
}  // namespace korvex::cache
