/*
 * Checks how SandboxConfig is read from a TOML file and from environment variables, and that a
 * Sandbox built from a config uses it. Write() puts the text in a temporary folder,
 * FromSettingsFile() reads it, and ScopedEnvironment lays variables over it for the length of a
 * scope. Variables win over the file, the file wins over the defaults, and unusable values throw
 * std::runtime_error. The environment belongs to the whole process, so these tests must not share
 * it with threads that read it.
 */
#include <tovra/sandbox/Sandbox.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

using Tovra::Sandbox::Sandbox;
using Tovra::Sandbox::SandboxConfig;
using Tovra::Testing::TempDir;

namespace {

// Sets an environment variable for one scope, restoring what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value)
        : name(std::move(name))
    {
        // The text is copied at once because setenv may invalidate the pointer from getenv. The
        // member is reached through this, since the parameter of the same name has been moved
        // from.
        if (const char* old = std::getenv(this->name.c_str())) previous = old;
        ::setenv(this->name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // An unset variable and one set to nothing are different states, and the optional keeps
        // them apart. Guards end in reverse order, so nested ones on the same name restore each
        // other's values.
        if (previous) ::setenv(name.c_str(), previous->c_str(), 1);
        else ::unsetenv(name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;
};

class SandboxConfigFile : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& text)
    {
        auto path = folder / "sandbox.toml";
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // path is returned. Opening it truncates the file, so a second Write() in a test replaces
        // the first.
        std::ofstream(path) << text;
        return path;
    }

    TempDir folder;
};

} // namespace

TEST_F(SandboxConfigFile, ReadsEveryKeyAndTheEnvironmentOverridesThem)
{
    auto path = Write(R"(
[api]
key = "file-key"
root_url = "https://ignored.example"

[sandbox]
host = "127.0.0.1"
port = 0
token_secret = "file-secret"
issuer = "https://issuer.example"
currency = "EUR"

redirect_uri = "mygame://signed-in"
token_lifetime = 900

[flagsmith]
api_key = "FileFlagsmithKey000000"

[signin]
app_client_id = "fileclient0000000000000000"
)");
    // Read before the guards below exist, so that the values come from the file.
    auto config = SandboxConfig::FromSettingsFile(path);
    EXPECT_EQ(config.host, "127.0.0.1");
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.apiKey, "file-key");
    EXPECT_EQ(config.tokenSecret, "file-secret");
    EXPECT_EQ(config.issuer, "https://issuer.example");
    EXPECT_EQ(config.currency, "EUR");
    EXPECT_EQ(config.flagsmithKey, "FileFlagsmithKey000000");
    EXPECT_EQ(config.appClientId, "fileclient0000000000000000");
    EXPECT_EQ(config.redirectUri, "mygame://signed-in");
    EXPECT_EQ(config.tokenLifetime, std::chrono::seconds(900));

    // These guards last until the test ends, so all of them are in force for the second read.
    ScopedEnvironment key("TOVRA_API_KEY", "environment-key");
    ScopedEnvironment port("TOVRA_SANDBOX_PORT", "8123");
    ScopedEnvironment currency("TOVRA_SANDBOX_CURRENCY", "GBP");
    ScopedEnvironment flagsmith("TOVRA_FLAGSMITH_API_KEY", "EnvFlagsmithKey0000000");
    ScopedEnvironment client("TOVRA_SIGNIN_APP_CLIENT_ID", "envclient00000000000000000");
    ScopedEnvironment redirect("TOVRA_SANDBOX_REDIRECT_URI", "other://cb");
    ScopedEnvironment lifetime("TOVRA_SANDBOX_TOKEN_LIFETIME", "60");
    auto overridden = SandboxConfig::FromSettingsFile(path);
    EXPECT_EQ(overridden.apiKey, "environment-key");
    EXPECT_EQ(overridden.port, 8123);
    EXPECT_EQ(overridden.currency, "GBP");
    // No variable is set for this one here: overriding some keys leaves the others as the file has
    // them.
    EXPECT_EQ(overridden.tokenSecret, "file-secret");
    EXPECT_EQ(overridden.flagsmithKey, "EnvFlagsmithKey0000000");
    EXPECT_EQ(overridden.appClientId, "envclient00000000000000000");
    EXPECT_EQ(overridden.redirectUri, "other://cb");
    EXPECT_EQ(overridden.tokenLifetime, std::chrono::seconds(60));
}

TEST_F(SandboxConfigFile, MissingKeysKeepTheDefaults)
{
    // The file has a table the reader knows but none of the keys checked below.
    auto config = SandboxConfig::FromSettingsFile(Write("[api]\nroot_url = \"https://x.example\"\n"));
    SandboxConfig defaults;
    EXPECT_EQ(config.host, defaults.host);
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.apiKey, "");
    EXPECT_EQ(config.currency, "USD");
    EXPECT_EQ(config.appClientId, "");
    // Spelled out instead of compared with defaults, so that a change to a default fails the test.
    EXPECT_EQ(config.redirectUri, "tovrademo://callback");
    EXPECT_EQ(config.tokenLifetime, std::chrono::seconds(3600));
}

TEST_F(SandboxConfigFile, RefusesWhatItCannotUseWithoutRepeatingSecrets)
{
    struct Case {
        const char* text;
        const char* mentions;
    };
    // Covers a syntax error, which must name its line, then values of the wrong type or out of
    // range, which must name their key. Port 70000 is above 65535, the highest TCP port.
    for (const Case& c : {
             Case{"[sandbox\nport = 1", "line 1"},
             Case{"[sandbox]\nport = \"8080\"", "sandbox.port"},
             Case{"[sandbox]\nport = 70000", "sandbox.port"},
             Case{"[sandbox]\nport = -1", "sandbox.port"},
             Case{"[sandbox]\nhost = 127", "sandbox.host"},
             Case{"[api]\nkey = [\"hunter2-secret\"]", "api.key"},
             Case{"[sandbox]\ntoken_secret = 42", "sandbox.token_secret"},
             Case{"[sandbox]\ntoken_lifetime = 0", "sandbox.token_lifetime"},
             Case{"[sandbox]\ntoken_lifetime = \"3600\"", "sandbox.token_lifetime"},
             Case{"[sandbox]\ntoken_lifetime = 1.5", "sandbox.token_lifetime"},
             Case{"[signin]\napp_client_id = 7", "signin.app_client_id"},
         }) {
        SCOPED_TRACE(c.text);
        try {
            SandboxConfig::FromSettingsFile(Write(c.text));
            // Reached only when nothing was thrown, which is itself the failure.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            // Matters for the api.key case, whose refused value contains this word: the message
            // may name the key but not quote the value.
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(SandboxConfig::FromSettingsFile(folder / "absent.toml"), std::runtime_error);
    // Stays set for the rest of the test, which is why the loop below has to cover it.
    ScopedEnvironment port("TOVRA_SANDBOX_PORT", "eighty");
    EXPECT_THROW(SandboxConfig::FromSettingsFile(Write("")), std::runtime_error);
    for (const char* lifetime : {"0", "-5", "1h", ""}) {
        SCOPED_TRACE(lifetime);
        // Hides the bad port set above; otherwise that would throw first and the lifetime would go
        // untested. After each pass the guard puts "eighty" back.
        ScopedEnvironment goodPort("TOVRA_SANDBOX_PORT", "0");
        ScopedEnvironment badLifetime("TOVRA_SANDBOX_TOKEN_LIFETIME", lifetime);
        EXPECT_THROW(SandboxConfig::FromSettingsFile(Write("")), std::runtime_error);
    }
}

TEST(SandboxConfigUse, CurrencyAndHostReachTheAnswersAndABusyPortThrows)
{
    SandboxConfig config;
    config.currency = "EUR";
    Sandbox sandbox(config);
    // The config leaves the port at its default, so the one in use has to be asked from the
    // running sandbox.
    EXPECT_EQ(sandbox.BaseUrl(), "http://127.0.0.1:" + std::to_string(sandbox.Port()));

    httplib::Client client("127.0.0.1", sandbox.Port());
    auto link = client.Post("/sdk/server/checkout_links/generate_quick_pay_url", {{"X-Tovra-Api-Key", sandbox.ApiKey()}},
                            R"({"user":{"id":"p"},"item":{"id":"i","pricePerItem":"1.50","quantity":2}})", "application/json");
    ASSERT_TRUE(link);
    std::string id = nlohmann::json::parse(link->body).value("id", "");
    // The order can be read only once the checkout is paid.
    ASSERT_TRUE(sandbox.MarkPaid(id));
    auto order = client.Post("/sdk/checkout_links/order/" + id, {{"X-Tovra-Api-Key", sandbox.ApiKey()}}, httplib::Params{});
    ASSERT_TRUE(order);
    auto json = nlohmann::json::parse(order->body);
    EXPECT_EQ(json.value("currency", ""), "EUR");
    // 2 times 1.50, with both decimals kept.
    EXPECT_EQ(json["paymentSummary"].value("total", ""), "3.00");

    SandboxConfig taken;
    // The first sandbox is still running and holds this port, so the second cannot bind it and its
    // constructor throws.
    taken.port = sandbox.Port();
    EXPECT_THROW(Sandbox{taken}, std::runtime_error);
}
