// The two stores under SIGKILL: a child saves both in a loop and is killed at a random moment,
// a few hundred times over. After each kill both must load a state the child wrote whole, never
// an older one, and that load must leave no temporary file behind.
#include <tovra/engine/core/Log.h>
#include <tovra/engine/storage/FileKeyProvider.h>
#include <tovra/engine/storage/PreferenceStore.h>
#include <tovra/engine/storage/SecureStorage.h>

#include "../StorageFiles.h"
#include "SavedState.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

using namespace Tovra::Engine;
using namespace Tovra::Testing;
using namespace std::chrono_literals;

namespace {

constexpr int KILLS = 400;
// Kills are spread over this long after the saver starts saving, or over a few of its rounds
// where a round takes longer (a sanitizer build), so they land in both stores' saves.
constexpr std::chrono::microseconds MIN_SPREAD = 20ms;
constexpr int ROUNDS_SPREAD = 4;

struct Loaded {
    int counter;
    bool whole;
};

Loaded Read(const KeyValueStore& store)
{
    const int counter = store.GetInt("counter", 0);
    if (counter == 0) return {0, !store.HasKey("payload")};
    return {counter, store.GetString("payload") == PayloadFor(counter)};
}

// How long one round of the saver takes on this machine and build, measured in a scratch folder.
std::chrono::microseconds RoundTime()
{
    TempDir scratch;
    PreferenceStore preferences(scratch / PREFERENCES_FILE);
    SecureStorage secure(scratch / SECURE_FILE, std::make_shared<FileKeyProvider>(scratch / KEY_FILE));
    constexpr int ROUNDS = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int counter = 1; counter <= ROUNDS; ++counter) {
        for (KeyValueStore* store : {static_cast<KeyValueStore*>(&preferences), static_cast<KeyValueStore*>(&secure)}) {
            store->SetInt("counter", counter);
            store->SetString("payload", PayloadFor(counter));
            store->Save();
        }
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / ROUNDS;
}

bool HasTemporaryOf(const std::filesystem::path& folder, const std::string& file)
{
    const auto names = FileNames(folder);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return name.starts_with(file + ".tmp-"); });
}

} // namespace

TEST(StoresUnderKills, EveryLoadFindsAStateWrittenWholeAndLeavesNoTemporary)
{
    TempDir dir;
    const auto round = RoundTime();
    const auto spread = std::max(MIN_SPREAD, ROUNDS_SPREAD * round);
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, spread.count());
    // Each mid-save kill makes the next load log its clean-up; hundreds of those would bury a failure.
    Log::SetConsoleEnabled(false);
    struct ConsoleBack {
        ~ConsoleBack() { Log::SetConsoleEnabled(true); }
    } consoleBack;

    int midSave = 0, inPreferences = 0, inSecure = 0;
    Loaded lastPreferences{0, true}, lastSecure{0, true};
    const auto start = std::chrono::steady_clock::now();
    for (int kill = 1; kill <= KILLS; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
        {
            ChildProcess saver(TOVRA_STORE_SAVER_BINARY, {dir.Path().string()});
            ASSERT_EQ(saver.FirstLine(30s), "saving") << saver.Errors();
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            saver.Signal(SIGKILL);
            saver.Wait(10s);
            ASSERT_EQ(saver.KilledBy(), SIGKILL) << "the saver ended on its own: " << saver.Errors();
        }
        const bool preferencesTemporary = HasTemporaryOf(dir.Path(), PREFERENCES_FILE);
        const bool secureTemporary = HasTemporaryOf(dir.Path(), SECURE_FILE);
        midSave += preferencesTemporary || secureTemporary;
        inPreferences += preferencesTemporary;
        inSecure += secureTemporary;

        const PreferenceStore preferences(dir / PREFERENCES_FILE);
        const SecureStorage secure(dir / SECURE_FILE, std::make_shared<FileKeyProvider>(dir / KEY_FILE));
        const auto p = Read(preferences);
        const auto s = Read(secure);
        ASSERT_TRUE(p.whole) << "preferences hold counter " << p.counter << " with another state's payload";
        ASSERT_TRUE(s.whole) << "secure storage holds counter " << s.counter << " with another state's payload";
        // The state before the kill or a newer one: never an older one, never empty once saved.
        ASSERT_GE(p.counter, lastPreferences.counter);
        ASSERT_GE(s.counter, lastSecure.counter);
        // Each round saves the preferences first, so they are at most one round ahead.
        ASSERT_TRUE(p.counter == s.counter || p.counter == s.counter + 1)
            << "preferences " << p.counter << ", secure storage " << s.counter;
        lastPreferences = p;
        lastSecure = s;
        for (const auto& name : FileNames(dir.Path()))
            ASSERT_TRUE(name == PREFERENCES_FILE || name == SECURE_FILE || name == KEY_FILE) << name << " after loading";
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::cout << KILLS << " kills, " << midSave << " mid-save (a temporary of the preferences " << inPreferences
              << " times, of the secure storage " << inSecure << " times); a round takes " << round.count() << " us, kills spread over "
              << spread.count() << " us; " << lastSecure.counter << " rounds saved in " << seconds << " s\n";
    RecordProperty("kills", KILLS);
    RecordProperty("mid_save_kills", midSave);
    EXPECT_GT(inPreferences, 0) << "no kill landed in a save of the preferences: nothing was tested there";
    EXPECT_GT(inSecure, 0) << "no kill landed in a save of the secure storage: nothing was tested there";
}
