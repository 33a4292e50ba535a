/*
 * Loads settings from TOML text and reads them by dotted path, with a fallback for missing keys
 * and environment variables taking precedence. Malformed text, an absent file, a wrong type and a
 * missing required key raise SettingsError.
 */
#include <tovra/engine/core/Settings.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(s.GetInt("http.missing", 7), 7);

    ::setenv("TOVRA_HTTP_CONNECT_TIMEOUT_S", "5", 1);
    // The settings were parsed before the variable was set, so the environment is consulted at
    // lookup.
    EXPECT_EQ(s.GetInt("http.connect_timeout_s", 0), 5);
    ::unsetenv("TOVRA_HTTP_CONNECT_TIMEOUT_S");
}

TEST(Settings, BadInputGivesClearErrors)
{
    EXPECT_THROW(Settings::FromToml("a = = 1"), SettingsError);
    EXPECT_THROW(Settings::FromFile("/nonexistent/settings.toml"), SettingsError);
    auto s = Settings::FromToml("n = \"abc\"");
    EXPECT_THROW(s.GetInt("n", 0), SettingsError);
    try {
        s.Require("api.key");
        FAIL();
    } catch (const SettingsError& e) {
        // The message must name the variable that could supply api.key.
        EXPECT_NE(std::string(e.what()).find("TOVRA_API_KEY"), std::string::npos);
    }
}
