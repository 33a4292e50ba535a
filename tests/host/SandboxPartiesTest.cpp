#include "platform/SandboxParties.h"
#include "support/TempDir.h"

#include <tovra/sandbox/Sandbox.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using Tovra::Engine::Settings;
using Tovra::Host::SandboxParties;

namespace {

// The parties a settings file names are used as given; the sandbox stands in for the rest and
// fills in only what the user left unset.
TEST(SandboxParties, StandsInOnlyForWhatTheSettingsLeaveUnnamed)
{
    const std::string backend = "https://api.example.com";
    const std::string login = "login.example.com";
    const std::string flags = "https://flags.example.com";
    struct Case {
        const char* name;
        std::map<std::string, std::string> given;
        bool backend, signIn, flags;
    };
    const Case cases[] = {
        {"nothing named", {}, true, true, true},
        {"backend named", {{"api.root_url_test", backend}, {"api.key", "user-key"}}, false, true, true},
        {"login named", {{"signin.cognito_domain", login}, {"signin.app_client_id", "userclient"}}, true, false, true},
        {"everything named", {{"api.root_url", backend}, {"signin.cognito_domain", login}, {"flagsmith.host", flags}}, false, false, false},
    };
    Tovra::Testing::TempDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.Set("storage.directory", folder.Path().string()); // never the user's folder
        for (const auto& [key, value] : c.given) settings.Set(key, value);
        SandboxParties parties(settings, std::nullopt);
        for (const auto& [key, value] : c.given) EXPECT_EQ(settings.GetString(key), value) << key << " was replaced";
        auto* sandbox = parties.Backend();
        EXPECT_EQ(sandbox != nullptr, c.backend || c.signIn || c.flags);
        EXPECT_EQ(parties.StandsIn().backend, c.backend);
        EXPECT_EQ(parties.StandsIn().signIn, c.signIn);
        EXPECT_EQ(parties.StandsIn().flags, c.flags);
        if (!sandbox) continue;
        if (c.backend) {
            EXPECT_EQ(settings.GetString("api.root_url_test"), sandbox->BaseUrl());
            EXPECT_EQ(settings.GetString("api.key"), sandbox->ApiKey());
        }
        if (c.signIn) {
            EXPECT_EQ(settings.GetString("signin.cognito_domain"), sandbox->BaseUrl());
        }
        if (c.flags) {
            EXPECT_EQ(settings.GetString("flagsmith.host"), sandbox->BaseUrl());
            EXPECT_EQ(settings.GetString("flagsmith.api_key"), sandbox->FlagsmithKey());
        }
    }
}

// A key the user gave for a party the sandbox stands in for is the key the sandbox accepts.
TEST(SandboxParties, TheSandboxTakesTheUsersKeysFromTheFile)
{
    Tovra::Testing::TempDir folder;
    auto file = folder.Path() / "tovra.toml";
    std::ofstream(file) << "[api]\nkey = \"my-own-shop-key\"\n[signin]\napp_client_id = \"abcdefghijklmnopqrstuvwxyz\"\n"
                        << "[storage]\ndirectory = \"" << folder.Path().string() << "\"\n";
    auto settings = Settings::FromFile(file);
    SandboxParties parties(settings, file);
    ASSERT_NE(parties.Backend(), nullptr);
    EXPECT_EQ(parties.Backend()->ApiKey(), "my-own-shop-key");
    EXPECT_EQ(parties.Backend()->AppClientId(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(settings.GetString("api.key"), "my-own-shop-key");
    EXPECT_EQ(settings.GetString("signin.app_client_id"), "abcdefghijklmnopqrstuvwxyz");
}

} // namespace

namespace {

// The demo's sandbox keeps its sign-in state in the app's data folder, so a restart of the demo
// keeps the player signed in; one the settings give a state folder of its own uses that.
TEST(SandboxParties, TheDemosSandboxKeepsItsSignInStateInTheDataFolder)
{
    Tovra::Testing::TempDir folder;
    Settings settings;
    settings.Set("storage.directory", folder.Path().string());
    {
        SandboxParties parties(settings, std::nullopt);
        ASSERT_NE(parties.Backend(), nullptr);
    }
    auto key = folder.Path() / "sandbox" / "signing-key";
    ASSERT_TRUE(std::filesystem::exists(key));
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(folder.Path() / "sandbox").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

} // namespace
