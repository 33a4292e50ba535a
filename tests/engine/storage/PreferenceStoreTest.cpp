/*
 * Pins down the JSON that PreferenceStore reads and writes: a test puts a document on disk by
 * hand, opens a store on it and checks what the store returns, rejects or saves. Each test has its
 * own TempDir, so they share no state.
 */
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/storage/PreferenceStore.h>

#include "StorageFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Tovra::Engine;
using namespace Tovra::Testing;

TEST(PreferenceStore, ReadsAndWritesTheDocumentedLayout)
{
    TempDir dir;
    WriteBytes(dir / "prefs.json", R"({"version":1,"entries":{"b":{"int":-5},"a":{"string":"x"}}})");
    PreferenceStore store(dir / "prefs.json");
    EXPECT_EQ(store.GetString("a"), "x");
    EXPECT_EQ(store.GetInt("b"), -5);
    store.SetInt("c", 9);
    store.Save();
    EXPECT_EQ(Json::Parse(ReadBytes(dir / "prefs.json")),
              Json::Parse(R"({"version":1,"entries":{"a":{"string":"x"},"b":{"int":-5},"c":{"int":9}}})"));
}

TEST(PreferenceStore, EntriesOutsideTheLayoutMakeTheFileCorrupt)
{
    // Each document breaks one rule: an int one past 2147483647, a fraction, a type that does not
    // match its value, two types at once, none.
    const char* damaged[] = {
        R"({"version":1,"entries":{"a":{"int":2147483648}}})",
        R"({"version":1,"entries":{"a":{"int":1.5}}})",
        R"({"version":1,"entries":{"a":{"string":3}}})",
        R"({"version":1,"entries":{"a":{"string":"x","int":1}}})",
        R"({"version":1,"entries":{"a":{}}})",
    };
    for (const char* content : damaged) {
        TempDir dir;
        WriteBytes(dir / "prefs.json", content);
        LogCapture log;
        PreferenceStore store(dir / "prefs.json");
        EXPECT_FALSE(store.HasKey("a")) << content;
        EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u) << content;
        // No Save runs here, so loading alone must take the file from its path.
        EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json")) << content;
    }
}

TEST(PreferenceStore, ValuesThatAreNotUtf8AreRefused)
{
    TempDir dir;
    PreferenceStore store(dir / "prefs.json");
    // The byte 0xFF never occurs in UTF-8.
    EXPECT_THROW(store.SetString("k", "bad \xFF"), std::invalid_argument);
    EXPECT_FALSE(store.HasKey("k"));
}
