// Whole searches over the page cache, on libcurl against the sources
// simulator: a search answered from the cache fills the record as the
// pages fetched fill it and asks no source, and a store that cannot be used
// never breaks a search.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "apps/korvex-lookup/lookup.hpp"
#include "apps/korvex-lookup/result.hpp"
#include "cache/cached_curl_transfers.hpp"
#include "cache/cached_searches.hpp"
#include "engine/chain.hpp"
#include "tests/cache/store_files.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::cache {
namespace {

namespace fs = std::filesystem;
using simulator::Fault;
using simulator::Source;
using simulator::SourcesSimulator;
using testing::Notices;

// One run of the window program: its form over the cached libcurl
// transfers, on the simulator's sites, with the store in file.
class CachedProgram {
public:
    // file: nothing for a store in memory.
    CachedProgram(const SourcesSimulator& sim, const std::optional<fs::path>& file, PageStore::Tell tell = {})
        : sites_(ParseSites(sim.sitesIni(5), "sites.ini")),
          transfers_(loop_, TransferOptions{2000, 5000}, sites_, MakePageStore(sites_, file, std::move(tell))),
          form_(Ports{transfers_.inet1(), transfers_.inet(), loop_, dialogs_, shell_}, sites_),
          searches_(form_, transfers_.cache()) {}

    // The record that a DX call followed leaves, as korvex-lookup prints it.
    std::string followed(const Text& callSign) {
        return searched(callSign, [&] { searches_.typeReading(callSign); });
    }
    // The same for a call sign typed into the search box.
    std::string typed(const Text& callSign) {
        return searched(callSign, [&] { TypeCallSign(form_, callSign); });
    }

    const Sites& sites() const { return sites_; }

private:
    std::string searched(const Text& callSign, const std::function<void()>& enter) {
        dialogs_.shown.clear();
        enter();
        EXPECT_TRUE(loop_.runUntil([&] { return !form_.searching(); },
                                   HeadlessEventLoop::Clock::now() + std::chrono::seconds(20)));
        return lookup::ToJson(lookup::Snapshot(form_, callSign, dialogs_.shown, form_.searching()));
    }

    Sites sites_;
    HeadlessEventLoop loop_;
    CachedCurlTransfers transfers_;
    lookup::AnsweringDialogs dialogs_;
    lookup::NoShell shell_;
    Form form_;
    CachedSearches searches_;
};

std::vector<Source> SourcesAsked(const SourcesSimulator& sim) {
    std::vector<Source> sources;
    for (const auto& request : sim.requests()) sources.push_back(request.source);
    return sources;
}

struct Repeated {
    const char* name;
    const char* callSign;
    std::optional<std::pair<Source, Fault>> fault;
    std::vector<Source> askedAgain;  // what failed the first time
    friend void PrintTo(const Repeated& r, std::ostream* os) { *os << r.name; }
};

class SearchedAgain : public ::testing::TestWithParam<Repeated> {
protected:
    void SetUp() override {
        sim.setKeepRequests(true);
        sim.start(0);
    }
    fs::path file() const { return dir / "korvex" / "pages.sqlite"; }

    testing::TempDirectory dir;
    SourcesSimulator sim;
};

// Searched again, in the same run (a station selected again) and in the
// next (a logbook filled again), the record is the same and no source is
// asked but the one that failed.
TEST_P(SearchedAgain, FillsTheSameRecordFromTheCache) {
    const Repeated& r = GetParam();
    if (r.fault) sim.setFault(r.fault->first, r.fault->second);
    Notices notices;
    std::string first;
    {
        CachedProgram program(sim, file(), notices.tell());
        first = program.followed(r.callSign);
        ASSERT_FALSE(sim.requests().empty());
        sim.clearRequests();
        EXPECT_EQ(program.followed(r.callSign), first) << "in the same run";
        EXPECT_EQ(SourcesAsked(sim), r.askedAgain) << "in the same run";
    }
    sim.clearRequests();
    CachedProgram next(sim, file(), notices.tell());
    EXPECT_EQ(next.followed(r.callSign), first) << "in the next run";
    EXPECT_EQ(SourcesAsked(sim), r.askedAgain) << "in the next run";
    EXPECT_TRUE(notices.told.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, SearchedAgain,
    ::testing::Values(
        Repeated{"FullRecord", "PA3XYZ", std::nullopt, {}}, Repeated{"ChangedCallSign", "PA1OLD", std::nullopt, {}},
        Repeated{"ReplacingCallSign", "PA9OLD", std::nullopt, {}},
        Repeated{"ReplacingCallSignOfFive", "PA8OLD", std::nullopt, {}},
        Repeated{"AliasEmail", "PE1ALI", std::nullopt, {}}, Repeated{"SilentKey", "PA0SIL", std::nullopt, {}},
        Repeated{"NotRegistered", "PA0NIE", std::nullopt, {}}, Repeated{"NoCallbookEntry", "PD0NON", std::nullopt, {}},
        Repeated{"RegistryAnswers404", "PA0ERR", std::nullopt, {Source::Ezat}},
        Repeated{"PhoneDirectoryFails",
                 "PA3XYZ",
                 std::pair{Source::Telefoongids, Fault::ServerError500},
                 {Source::Telefoongids}},
        Repeated{"CallbookClosesTheConnection",
                 "PA3XYZ",
                 std::pair{Source::Veron, Fault::CloseWithoutAnswer},
                 {Source::Veron}},
        Repeated{"DatabaseAnswersNothing", "PE1ALI", std::pair{Source::Kadolt, Fault::EmptyBody}, {Source::Kadolt}}),
    [](const auto& info) { return std::string(info.param.name); });

class CacheUseOfSearches : public SearchedAgain {};

// A call sign typed asks the sources, although the cache holds its pages,
// and keeps what they answer now for the searches that read the cache.
TEST_F(CacheUseOfSearches, ATypedSearchAsksTheSourcesAndRefreshesTheCache) {
    CachedProgram program(sim, file());
    sim.setFault(Source::Telefoongids, Fault::ServerError500);
    const std::string failed = program.followed("PA3XYZ");
    sim.setFault(Source::Telefoongids, Fault::None);
    sim.clearRequests();
    const std::string typed = program.typed("PA3XYZ");
    EXPECT_NE(typed, failed);
    EXPECT_EQ(SourcesAsked(sim),
              (std::vector<Source>{Source::Ezat, Source::Kadolt, Source::Veron, Source::Telefoongids}));

    sim.clearRequests();
    EXPECT_EQ(program.followed("PA3XYZ"), typed);
    EXPECT_TRUE(sim.requests().empty());
}

// The request a search is known to begin with is the one it makes first.
TEST_F(CacheUseOfSearches, ASearchBeginsWithTheRequestOfFirstRequestOf) {
    {
        CachedProgram program(sim, file());
        program.followed("PA3XYZ");
    }
    CachedProgram program(sim, file());
    PageStore store(file(), StoreLimits{}, {});
    EXPECT_TRUE(store.find(FirstRequestOf(program.sites(), "PA3XYZ")));
    const auto first = sim.requests().front();
    EXPECT_EQ(FirstRequestOf(program.sites(), "PA3XYZ").url, "http://" + sim.host() + first.path + "?" + first.query);
}

// ---------------------------------------------------------------------------
// Stores that cannot be used.

constexpr int kNoDiskOfItsOwn = 77;

// A store of Korvex with pages of other stations, whole in its main file.
void HealthyStore(const fs::path& file) {
    {
        PageStore store(file, StoreLimits{}, {});
        for (int i = 0; i < 20; ++i) {
            store.keep({"GET", "http://elsewhere/" + std::to_string(i), ""}, {200, std::string(3000, 'p')});
        }
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Troubled {
    const char* name;
    // Puts the store there, before any thread runs; what it returns lives
    // as long as the search.
    std::function<std::shared_ptr<void>(const fs::path& file)> make;
    Trouble told;
    bool setAside;         // renamed, and a new one used for the next search
    bool ownDisk = false;  // on a small disk of its own, which is full
    bool asAnOrdinaryUser = false;
    friend void PrintTo(const Troubled& t, std::ostream* os) { *os << t.name; }
};

std::shared_ptr<void> Bytes(const fs::path& file, const std::string& bytes) {
    testing::WriteBytes(file, bytes);
    return nullptr;
}

std::string RandomBytes(std::size_t count) {
    std::mt19937 random(7);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

const Troubled kTroubled[] = {
    {"CutShort",
     [](const fs::path& file) {
         HealthyStore(file);
         fs::resize_file(file, fs::file_size(file) / 2);
         return std::shared_ptr<void>();
     },
     Trouble::SetAside, true},
    {"ZeroBytes", [](const fs::path& file) { return Bytes(file, ""); }, Trouble::SetAside, true},
    {"RandomBytes", [](const fs::path& file) { return Bytes(file, RandomBytes(20000)); }, Trouble::SetAside, true},
    {"AnotherProgramsDatabase",
     [](const fs::path& file) {
         fs::create_directories(file.parent_path());
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE moz_places(url TEXT); INSERT INTO moz_places VALUES('x')", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
         return std::shared_ptr<void>();
     },
     Trouble::SetAside, true},
    {"ADirectoryAtTheName",
     [](const fs::path& file) {
         fs::create_directories(file);
         testing::WriteBytes(file / "inside", "x");
         return std::shared_ptr<void>();
     },
     Trouble::SetAside, true},
    {"OfANewerVersion",
     [](const fs::path& file) {
         HealthyStore(file);
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         return std::shared_ptr<void>();
     },
     Trouble::Unusable, false},
    {"HeldByAnotherProcess",
     [](const fs::path& file) {
         HealthyStore(file);
         return std::shared_ptr<void>(std::make_shared<testing::LockHolder>(file));
     },
     Trouble::Locked, false},
    {"ReadOnly",
     [](const fs::path& file) {
         HealthyStore(file);
         fs::permissions(file, fs::perms::owner_read);
         return std::shared_ptr<void>();
     },
     Trouble::SetAside, true, false, true},
    {"OnAFullDisk",
     [](const fs::path& file) {
         HealthyStore(file);
         const int fd = open((file.parent_path() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         const std::string block(4096, '\0');
         while (write(fd, block.data(), block.size()) > 0) {
         }
         close(fd);
         return std::shared_ptr<void>();
     },
     Trouble::NoRoom, false, true},
};

// A tmpfs of its own on directory, in a mount namespace of its own.
bool MountSmallDisk(const fs::path& directory) {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("korvex-test", directory.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
}

// Root may write every file: the search then runs as nobody, in a
// directory of nobody's (whose parent nobody may pass through).
bool BecomeAnOrdinaryUser(const fs::path& directory) {
    if (geteuid() != 0) return true;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (chown(entry.path().c_str(), 65534, 65534) != 0) return false;
    }
    fs::permissions(directory.parent_path(), fs::perms::others_exec, fs::perm_options::add);
    return chown(directory.c_str(), 65534, 65534) == 0 && setgroups(0, nullptr) == 0 && setgid(65534) == 0 &&
           setuid(65534) == 0;
}

class TroubledStore : public ::testing::TestWithParam<Troubled> {
protected:
    int troubledSearch(const Troubled& c, const fs::path& home);
    testing::TempDirectory dir;
};

// Each: the search answers from the sources, with the record a search
// without a cache fills; the trouble is told once; a store set aside is
// kept beside it as it was and a new one serves the next search.
TEST_P(TroubledStore, TheSearchAnswersFromTheSourcesAndTheTroubleIsToldOnce) {
    const Troubled& c = GetParam();
    const fs::path home = dir / "cache";
    fs::create_directories(home);
    const int status = testing::InChild([&] {
        try {
            return troubledSearch(c, home);
        } catch (const std::exception& e) {  // never out of the child
            ADD_FAILURE() << e.what();
            return 1;
        }
    });
    if (status == kNoDiskOfItsOwn) {
        GTEST_SKIP() << "no tmpfs of its own could be mounted: that takes root with CAP_SYS_ADMIN (unshare -m)";
    }
    EXPECT_EQ(status, 0) << "what failed in the child is printed above";
}

// In the child: 0 when every expectation held.
int TroubledStore::troubledSearch(const Troubled& c, const fs::path& home) {
    if (c.ownDisk && !MountSmallDisk(home)) return kNoDiskOfItsOwn;
    const fs::path file = home / "korvex" / "pages.sqlite";
    const std::shared_ptr<void> held = c.make(file);
    const std::string before = fs::is_regular_file(file) ? testing::FileBytes(file) : "";
    if (c.asAnOrdinaryUser && !BecomeAnOrdinaryUser(home)) return 2;
    SourcesSimulator sim;
    sim.setKeepRequests(true);
    sim.start(0);
    const std::string expected = CachedProgram(sim, std::nullopt).typed("PA3XYZ");
    sim.clearRequests();
    Notices notices;
    {
        CachedProgram program(sim, file, notices.tell());
        EXPECT_EQ(program.followed("PA3XYZ"), expected);
        EXPECT_EQ(SourcesAsked(sim),
                  (std::vector<Source>{Source::Ezat, Source::Kadolt, Source::Veron, Source::Telefoongids}));
    }
    if (notices.told.size() != 1) {
        ADD_FAILURE() << notices.told.size() << " told" << (notices.told.size() > 1 ? ": " + notices.told[1].text : "");
        return 1;
    }
    EXPECT_EQ(notices.told[0].trouble, c.told) << notices.told[0].text;
    EXPECT_NE(notices.told[0].text.find(file.string()), std::string::npos) << notices.told[0].text;

    const auto aside = testing::Beginning(file.parent_path(), "pages.sqlite.aside-");
    if (!c.setAside) {
        EXPECT_TRUE(aside.empty());
        EXPECT_EQ(testing::FileBytes(file), before) << "left as it was";
        return ::testing::Test::HasFailure() ? 1 : 0;
    }
    if (aside.size() != 1) {
        ADD_FAILURE() << aside.size() << " set aside";
        return 1;
    }
    EXPECT_NE(notices.told[0].text.find(aside[0].filename().string()), std::string::npos);
    if (fs::is_regular_file(aside[0])) {
        EXPECT_EQ(testing::FileBytes(aside[0]), before);
    }
    sim.clearRequests();
    CachedProgram next(sim, file, notices.tell());
    EXPECT_EQ(next.followed("PA3XYZ"), expected);
    EXPECT_TRUE(sim.requests().empty()) << "the new store serves";
    EXPECT_EQ(notices.told.size(), 1u);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

INSTANTIATE_TEST_SUITE_P(Stores, TroubledStore, ::testing::ValuesIn(kTroubled),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::cache
