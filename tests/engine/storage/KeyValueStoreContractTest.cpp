// The behaviour both stores promise through KeyValueStore, run once per store: the suites are
// PreferenceStore/KeyValueStoreContract and SecureStorage/KeyValueStoreContract.
#include <tovra/engine/core/Log.h>
#include <tovra/engine/storage/FileKeyProvider.h>
#include <tovra/engine/storage/PreferenceStore.h>
#include <tovra/engine/storage/SecureStorage.h>
#include <tovra/engine/storage/StorageError.h>

#include "StorageFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tovra::Engine;
using namespace Tovra::Testing;

namespace {

// The test parameter: a store's name and how to open it. Both kinds take a key file so that one
// signature fits them; the preferences ignore it.
struct StoreKind {
    std::string name;
    std::function<std::unique_ptr<KeyValueStore>(const std::filesystem::path& file, const std::filesystem::path& keyFile)> open;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

StoreKind Preferences()
{
    return {"PreferenceStore",
            [](const std::filesystem::path& file, const std::filesystem::path&) { return std::make_unique<PreferenceStore>(file); }};
}

StoreKind Secure()
{
    return {"SecureStorage", [](const std::filesystem::path& file, const std::filesystem::path& keyFile) {
                // Every open builds a new provider, so a second instance can read what the first
                // one saved only if the key comes back from keyFile.
                return std::make_unique<SecureStorage>(file, std::make_shared<FileKeyProvider>(keyFile));
            }};
}

class KeyValueStoreContract : public testing::TestWithParam<StoreKind> {
protected:
    // Gives a new store object on each call and reads file at that moment, so a test may point
    // file elsewhere and open again. The key sits in its own folder and stays out of listings of
    // the data folder.
    std::unique_ptr<KeyValueStore> Open() const { return GetParam().open(file, dir / "keys" / "storage.key"); }

    // Has to stay before file, whose initializer uses it: members are initialized in the order
    // they are declared.
    TempDir dir;
    std::filesystem::path file = dir / "data" / "store.json";
};

TEST_P(KeyValueStoreContract, KeepsTypedValuesAcrossInstancesOnlyOnceSaved)
{
    {
        auto store = Open();
        EXPECT_FALSE(store->HasKey("player.name"));
        // Contains a two-byte and a three-byte UTF-8 sequence, so text outside ASCII has to
        // survive the round trip as well.
        store->SetString("player.name", "Ana \xC3\xA9\xE2\x82\xAC");
        store->SetString("empty", "");
        store->SetInt("music.volume", 7);
        store->SetInt("lowest", INT32_MIN);
        // A second instance reads what is on disk, so it must not see values that exist only in
        // the first one's memory.
        EXPECT_EQ(Open()->HasKey("player.name"), false) << "visible before Save";
        store->Save();
    }
    auto store = Open();
    EXPECT_EQ(store->GetString("player.name"), "Ana \xC3\xA9\xE2\x82\xAC");
    EXPECT_TRUE(store->HasKey("empty"));
    // An empty string is a stored value, not a missing one, so the fallback is not used.
    EXPECT_EQ(store->GetString("empty", "fallback"), "");
    EXPECT_EQ(store->GetInt("music.volume"), 7);
    EXPECT_EQ(store->GetInt("lowest"), INT32_MIN);

    // The other type, or no value, gives the fallback.
    EXPECT_EQ(store->GetInt("player.name", -1), -1);
    EXPECT_EQ(store->GetString("music.volume", "none"), "none");
    EXPECT_EQ(store->GetString("missing", "none"), "none");
    EXPECT_EQ(store->GetInt("missing", 42), 42);

    // Setting replaces the type as well as the value.
    store->SetInt("player.name", 3);
    store->SetString("music.volume", "loud");
    store->Save();
    auto reopened = Open();
    EXPECT_EQ(reopened->GetInt("player.name"), 3);
    EXPECT_EQ(reopened->GetString("player.name", "fb"), "fb");
    EXPECT_EQ(reopened->GetString("music.volume"), "loud");
}

TEST_P(KeyValueStoreContract, DeletedKeysStayDeleted)
{
    auto store = Open();
    store->SetString("a", "1");
    store->SetInt("b", 2);
    store->Save();
    store->DeleteKey("a");
    // Deleting a key that does not exist is no error.
    store->DeleteKey("never-there");
    EXPECT_FALSE(store->HasKey("a"));
    store->Save();
    auto reopened = Open();
    EXPECT_FALSE(reopened->HasKey("a"));
    EXPECT_EQ(reopened->GetInt("b"), 2);
}

// A save killed part way leaves its temporary behind. Loading removes those, but never one a
// save running right now holds locked, nor anything that merely looks like one.
TEST_P(KeyValueStoreContract, LoadingRemovesOnlyTemporariesOfKilledSaves)
{
    {
        auto store = Open();
        store->SetString("name", "Ana");
        store->Save();
    }
    const auto folder = file.parent_path();
    // The names expected after loading, each with the reason it must stay. Two more that must go
    // are created further down and are left out of this list.
    std::vector<std::string> kept = {
        "store.json",
        "store.json.tmp-abc12",          // too short for mkostemp's six
        "store.json.tmp-abc1234",        // too long
        "store.json.tmp-ab-c12",         // not a letter or digit
        "other.json.tmp-abc123",         // another file's
        "xstore.json.tmp-abc123",        // another file's, the store's name inside it
        "store.json.corrupt-1700000000", // set aside for a person to look at
        "store.json.tmp-Folder",         // not a file
        "store.json.tmp-Linked",         // a link; neither it nor what it points to goes
        "store.json.tmp-InSave",         // a save in progress holds it
    };
    // Fills entries 1 to 6. Entry 0 is the real store, which must keep its saved content, and the
    // last three are made below as a folder, a link and a locked file.
    for (std::size_t i = 1; i < 7; ++i) WriteBytes(folder / kept[i], "keep");
    std::filesystem::create_directory(folder / "store.json.tmp-Folder");
    WriteBytes(dir / "elsewhere", "keep");
    std::filesystem::create_symlink(dir / "elsewhere", folder / "store.json.tmp-Linked");
    WriteBytes(folder / "store.json.tmp-InSave", "{\"version\":1,\"ent");
    // The lock belongs to this open file, not to the process, so it also stops the store loading
    // below in the same process. A read-only descriptor is enough for flock.
    int held = ::open((folder / "store.json.tmp-InSave").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // This and the next name have exactly six letters or digits after "tmp-" and no lock on them,
    // so they are the 2 files the log line counts.
    WriteBytes(folder / "store.json.tmp-Kill3d", "{\"version\":1,\"entr"); // killed mid-write
    WriteBytes(folder / "store.json.tmp-000000", "");                      // killed before writing

    LogCapture log;
    EXPECT_EQ(Open()->GetString("name"), "Ana");
    // The list above is ordered by reason, so it is sorted to match the names FileNames returns.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FileNames(folder), kept);
    EXPECT_EQ(ReadBytes(dir / "elsewhere"), "keep");
    EXPECT_TRUE(log.Contains("removed 2 temporary file(s)")) << testing::PrintToString(log.Lines());

    // Once its writer lets go, the next load takes it too.
    ::close(held);
    // The returned store is dropped at once; opening it is what does the cleaning up.
    Open();
    EXPECT_FALSE(std::filesystem::exists(folder / "store.json.tmp-InSave"));
}

// Another store object on the same file (or another process) loading while this one saves must
// not take the temporary of the save from under it. The saver waits for the loader now and then,
// so loads fall between saves however the machine schedules the two threads.
TEST_P(KeyValueStoreContract, SavesInProgressSurviveOtherStoresLoadingTheFile)
{
    {
        auto store = Open();
        store->SetInt("n", 0);
        store->Save();
    }
    constexpr int SAVES = 150;
    constexpr int LOADS_EVERY = 10; // saves between two waits for a load
    std::atomic<bool> saving = true;
    std::atomic<int> loads = 0;
    std::string failure;
    int stalls = 0;
    std::thread saver([&] {
        auto store = Open();
        try {
            for (int i = 1; i <= SAVES; ++i) {
                if (i % LOADS_EVERY == 0) {
                    const int before = loads;
                    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (loads == before && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
                    if (loads == before) ++stalls;
                }
                store->SetInt("n", i);
                store->Save();
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        saving = false;
    });
    int seen = 0;
    while (saving) {
        const int n = Open()->GetInt("n", -1);
        EXPECT_GE(n, seen) << "load " << loads << " read n = " << n << " after it had read " << seen;
        seen = std::max(seen, n);
        ++loads;
    }
    saver.join();
    EXPECT_EQ(failure, "") << "a save failed after " << loads << " loads";
    EXPECT_EQ(stalls, 0) << "the loader made no progress for 10 s";
    EXPECT_EQ(Open()->GetInt("n"), SAVES);
    EXPECT_GE(loads, SAVES / LOADS_EVERY) << "loads that ran during the saves";
    EXPECT_EQ(FileNames(file.parent_path()), std::vector<std::string>{"store.json"}) << "after " << loads << " loads";
}

TEST_P(KeyValueStoreContract, DamagedFilesAreMovedAsideLoggedAndStartEmpty)
{
    // Covers broken JSON, an empty file, invalid bytes, a wrong outer type, missing entries, a
    // version that is not the number 1, and entries of the wrong shape. PRIVATE-CONTENT marks what
    // the log must not repeat.
    const std::string damaged[] = {
        R"({"entries": PRIVATE-CONTENT)",
        "",
        "\xFF\xFE garbage",
        R"([1, 2, "PRIVATE-CONTENT"])",
        R"({"version":1})",
        R"({"version":2,"entries":{}})",
        R"({"version":"1","entries":{}})",
        R"({"version":1,"entries":[]})",
        R"({"version":1,"entries":{"a":5,"b":"PRIVATE-CONTENT"}})",
    };
    for (const auto& content : damaged) {
        SCOPED_TRACE(content);
        // Leaves no set-aside file from the round before, so the search below can find only this
        // round's.
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        WriteBytes(file, content);

        const auto before = std::chrono::system_clock::now();
        LogCapture log;
        auto store = Open();
        // Holds for the last case too, where "a" is present but not in a valid form: one bad entry
        // discards the whole file.
        EXPECT_FALSE(store->HasKey("a"));
        auto errors = log.Lines(LogLevel::Error);
        // ASSERT rather than EXPECT, because the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
        EXPECT_FALSE(log.Contains("PRIVATE-CONTENT"));

        // The original bytes are kept next to it, under a name that says when.
        std::filesystem::path aside;
        for (const auto& name : FileNames(file.parent_path()))
            if (name.rfind("store.json.corrupt-", 0) == 0) aside = file.parent_path() / name;
        ASSERT_FALSE(aside.empty());
        std::smatch match;
        const std::string asideName = aside.filename().string();
        ASSERT_TRUE(std::regex_match(asideName, match, std::regex(R"(store\.json\.corrupt-(\d+))"))) << asideName;
        // Cuts both bounds down to whole seconds like the number in the name. With before at 100.7
        // s and a name made at 100.9 s, both become 100 and the check holds.
        const auto seconds = [](auto t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); };
        EXPECT_GE(std::stoll(match[1]), seconds(before));
        EXPECT_LE(std::stoll(match[1]), seconds(std::chrono::system_clock::now()));
        EXPECT_EQ(ReadBytes(aside), content);
        // The damaged file is moved, not copied, which leaves the path free for the next save.
        EXPECT_FALSE(std::filesystem::exists(file));

        // The store works from there on.
        store->SetInt("a", 1);
        store->Save();
        // A separate capture, because the first one still holds the error from loading the damaged
        // file.
        LogCapture quiet;
        EXPECT_EQ(Open()->GetInt("a"), 1);
        EXPECT_TRUE(quiet.Lines(LogLevel::Error).empty());
    }
}

TEST_P(KeyValueStoreContract, AFileThatCannotBeReadIsMovedAside)
{
    // Puts a folder with something in it at the store's own path, so reading fails for a reason
    // other than the content.
    std::filesystem::create_directories(file / "in-the-way");
    LogCapture log;
    auto store = Open();
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
    EXPECT_TRUE(log.Contains(file.string()));
    store->SetString("k", "v");
    store->Save();
    EXPECT_EQ(Open()->GetString("k"), "v");
}

TEST_P(KeyValueStoreContract, SavingWhereNothingCanBeWrittenThrowsAndKeepsTheValues)
{
    // A plain file where the store's folder should be: no user, root included, can write there.
    WriteBytes(dir / "blocker", "not a folder");
    file = dir / "blocker" / "sub" / "store.json";
    // Opening does not throw although the path cannot exist; the trouble is reported by Save.
    auto store = Open();
    store->SetString("k", "v");
    try {
        store->Save();
        ADD_FAILURE() << "Save succeeded";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("store.json"), std::string::npos) << e.what();
    }
    // A failed Save leaves the values in memory, so the caller still has them.
    EXPECT_EQ(store->GetString("k"), "v");
    EXPECT_EQ(ReadBytes(dir / "blocker"), "not a folder");

    if (::geteuid() != 0) { // permissions do not stop root
        file = dir / "locked" / "store.json";
        std::filesystem::create_directories(file.parent_path());
        ::chmod(file.parent_path().c_str(), 0500);
        // Mode 0500 lets the owner list and enter the folder but not create files in it. The store
        // therefore opens, and the failure comes in Save.
        auto locked = Open();
        locked->SetInt("n", 1);
        EXPECT_THROW(locked->Save(), StorageError);
        ::chmod(file.parent_path().c_str(), 0700);
        EXPECT_TRUE(FileNames(file.parent_path()).empty());
    }
}

TEST_P(KeyValueStoreContract, KeysThatAreNotUtf8AreRefusedWhereTheyAreSet)
{
    auto store = Open();
    // 0xFF never occurs in UTF-8, and the 0xC3 below starts a two-byte sequence that is then cut
    // short, so both kinds of bad key are tried.
    EXPECT_THROW(store->SetString("bad\xFF", "v"), std::invalid_argument);
    EXPECT_THROW(store->SetInt("bad\xC3", 1), std::invalid_argument);
    EXPECT_FALSE(store->HasKey("bad\xFF"));
    // Must not throw: a refused key has left nothing behind that could spoil the next save.
    store->Save();
}

// Each suite gets a single parameter, so its test names end in /0.
INSTANTIATE_TEST_SUITE_P(PreferenceStore, KeyValueStoreContract, testing::Values(Preferences()));
INSTANTIATE_TEST_SUITE_P(SecureStorage, KeyValueStoreContract, testing::Values(Secure()));

} // namespace
