/*
 * Checks how settings are read from TOML text and files, how environment variables override them,
 * and which errors bad input raises. A dotted key such as api.root_url names a value inside its
 * table and also the variable TOVRA_API_ROOT_URL, which wins while it is set. Variables belong to
 * the whole process, so the tests that set them also unset them before they end.
 */
#include <tovra/engine/core/Settings.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <cstdlib>

using namespace Tovra::Engine;

TEST(Settings, ReadsNestedTablesListsAndEnvironmentOverrides)
{
    auto s = Settings::FromToml(R"(
top = "a"
[http]
connect_timeout_s = 30
verbose = true
[browser]
command = ["xdg-open", "--new"]
)");
    EXPECT_EQ(s.GetString("top"), "a");
    EXPECT_EQ(s.GetInt("http.connect_timeout_s", 0), 30);
    EXPECT_TRUE(s.GetBool("http.verbose", false));
    EXPECT_EQ(s.GetStringList("browser.command"), (std::vector<std::string>{"xdg-open", "--new"}));
    // A missing key gives the caller's fallback and is no error.
    EXPECT_EQ(s.GetInt("http.missing", 7), 7);

    ::setenv("TOVRA_HTTP_CONNECT_TIMEOUT_S", "5", 1);
    // The settings were parsed before the variable was set, so the override is looked up at read
    // time. Its text "5" is converted to the integer asked for.
    EXPECT_EQ(s.GetInt("http.connect_timeout_s", 0), 5);
    ::unsetenv("TOVRA_HTTP_CONNECT_TIMEOUT_S");
}

// Reads are answered from what the environment held at the last read while it stays as it was:
// every way of changing it must be seen by the very next read, whatever was read before.
TEST(Settings, EveryChangeOfTheEnvironmentIsSeenByTheNextRead)
{
    auto s = Settings::FromToml("[api]\nroot_url = \"http://file\"\n");
    const char* name = "TOVRA_API_ROOT_URL";
    ::unsetenv(name);
    // Reads through both GetString and FindView, so the two must agree after each change. The view
    // is copied into a string at once, before the environment can change beneath it.
    auto read = [&] { return s.GetString("api.root_url") + "|" + std::string(s.FindView("api.root_url").value_or("<none>")); };
    EXPECT_EQ(read(), "http://file|http://file");

    ::setenv(name, "http://first", 1);
    EXPECT_EQ(read(), "http://first|http://first") << "a new variable";
    ::setenv(name, "http://second", 1);
    EXPECT_EQ(read(), "http://second|http://second") << "a new value";
    ::setenv("TOVRA_SETTINGS_TEST_OTHER", "x", 1);
    EXPECT_EQ(read(), "http://second|http://second") << "another variable came";
    ::unsetenv("TOVRA_SETTINGS_TEST_OTHER");
    EXPECT_EQ(read(), "http://second|http://second") << "another variable went";
    // putenv keeps this very array as the environment entry instead of copying it, so it must be
    // static and writable.
    static char entry[] = "TOVRA_API_ROOT_URL=http://third";
    ::putenv(entry);
    EXPECT_EQ(read(), "http://third|http://third") << "putenv";
    // sizeof counts the closing NUL, so the index minus 2 is the last letter: "third" becomes
    // "thirD". The entry's address stays the same, so only a comparison of its contents can notice
    // the change.
    entry[sizeof(entry) - 2] = 'D';
    EXPECT_EQ(read(), "http://thirD|http://thirD") << "a putenv string changed where it stands";
    ::unsetenv(name);
    EXPECT_EQ(read(), "http://file|http://file") << "the variable went";
    EXPECT_EQ(s.FindView("api.missing"), std::nullopt);
}

TEST(Settings, BadInputGivesClearErrors)
{
    EXPECT_THROW(Settings::FromToml("a = = 1"), SettingsError);
    EXPECT_THROW(Settings::FromFile("/nonexistent/settings.toml"), SettingsError);
    auto s = Settings::FromToml("n = \"abc\"");
    // A value of the wrong type is an error; the fallback 0 is for a missing key only.
    EXPECT_THROW(s.GetInt("n", 0), SettingsError);
    try {
        s.Require("api.key");
        FAIL();
    } catch (const SettingsError& e) {
        // The message has to name the variable that would supply the missing key.
        EXPECT_NE(std::string(e.what()).find("TOVRA_API_KEY"), std::string::npos);
    }
}

// What is handed over as a settings file may be none: each is refused with its reason instead of
// being read for ever, taken as empty settings, or crashing the parser.
TEST(Settings, FilesThatAreNoSettingsAreRefusedWithTheReason)
{
    Tovra::Testing::TempDir temp;
    auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(temp / name, std::ios::binary) << text;
        return (temp / name).string();
    };
    std::string deepKey = "a";
    for (int i = 0; i < 50000; ++i) deepKey += ".a";
    std::string deepHeader = "[t";
    for (int i = 0; i < 200; ++i) deepHeader += ".t";
    // Holds no dots, so it passes the dot limit and has to be stopped by the parser's own nesting
    // limit.
    std::string deepArray = "x = " + std::string(5000, '[') + std::string(5000, ']');
    // The large file is one megabyte of x plus 7 bytes of syntax, 1048583 in all, just over the
    // cap. The deep header stands on the second line so that the reported line number is tested
    // too.
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"a folder", temp.Path().string(), "it is not a regular file"},
        {"a device that never ends", "/dev/zero", "it is not a regular file"},
        {"a missing file", (temp / "missing.toml").string(), "it does not exist"},
        {"a file over the cap", write("large.toml", "k = \"" + std::string(1024 * 1024, 'x') + "\"\n"), "it is larger than 1048576 bytes"},
        {"a key of 50,000 dotted parts", write("dotted.toml", deepKey + " = 1\n"), "line 1 has more than 128 dots"},
        {"a table header nested 200 deep", write("header.toml", "ok = 1\n" + deepHeader + "]\nk = 1\n"), "line 2 has more than 128 dots"},
        {"arrays nested 5,000 deep", write("arrays.toml", deepArray + "\n"), "TOML_MAX_NESTED_VALUES"},
    };
    for (const auto& c : cases) {
        try {
            Settings::FromFile(c.path);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << " was read as settings";
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Dots in values count too, but no real settings line comes near the limit.
    auto hosts = Settings::FromFile(write("hosts.toml", "[api]\nroot_url = \"https://api.shop.example.com/v1\"\n"));
    EXPECT_EQ(hosts.GetString("api.root_url"), "https://api.shop.example.com/v1");
}
