// Which root a call goes to, and what a call does when that root is missing, unreachable or
// no bare http(s) origin.

#include "SdkFixture.h"
#include "support/ClosedPort.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraEnvironmentAdapter.h>
#include <tovra/core/TovraExceptions.h>
#include <tovra/core/TovraLink.h>
#include <tovra/engine/core/Settings.h>

#include <gtest/gtest.h>

#include <string>

using namespace Tovra::Core;
using namespace Tovra::Core::Exceptions;
using Tovra::Engine::Settings;
using Tovra::Engine::SettingsError;
using Tovra::Scripts::Core::TovraEnvironment;
using Tovra::Scripts::Core::TovraEnvironmentAdapter;
using Tovra::Testing::ClosedPort;
using Tovra::Testing::SdkFixture;

namespace {
class SdkEnvironment : public SdkFixture {};
} // namespace

TEST_F(SdkEnvironment, TestGoesToTheTestRootEverythingElseToProduction)
{
    EXPECT_EQ(TovraEnvironmentAdapter::GetRootUrl(TovraEnvironment::Test), TestRoot());
    EXPECT_EQ(TovraEnvironmentAdapter::GetRootUrl(TovraEnvironment::Production), LiveRoot());
    EXPECT_EQ(TovraEnvironmentAdapter::GetRootUrl(static_cast<TovraEnvironment>(7)), LiveRoot());

    Value(TovraLink::LinkAccount("ch", "u", "t", static_cast<TovraEnvironment>(7)));
    EXPECT_EQ(server.Requests().back().path, "/live/sdk/link_code/link");
}

TEST_F(SdkEnvironment, AnUnsetRootIsAClearErrorNamingTheSetting)
{
    Settings settings = BackendSettings();
    settings.Set("api.root_url_test", "");
    Restart(settings);
    try {
        TovraEnvironmentAdapter::GetRootUrl(TovraEnvironment::Test);
        ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("'api.root_url_test'"), std::string::npos) << e.what();
    }
    auto error = Failure<SettingsError>(TovraLink::LinkAccount("ch", "u", "t"));
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find("'api.root_url_test'"), std::string::npos);
    EXPECT_EQ(TovraEnvironmentAdapter::GetRootUrl(TovraEnvironment::Production), LiveRoot());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SdkEnvironment, ARefusedConnectionIsARequestErrorWithStatusZeroAndTheTransportsReason)
{
    ClosedPort closed;
    Settings settings = BackendSettings();
    settings.Set("api.root_url_test", closed.Url(""));
    Restart(settings);
    auto error = Failure<TovraRequestError>(TovraCheckout::CreateCheckoutLink("u", "e", "s", {"a", "1", 1, "i", "n", "d"}, "k"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, 0);
    EXPECT_EQ(error->Message.value_or(""), "");
    EXPECT_STREQ(error->what(), "[TOVRA] Error - Code: 0, Message: ");
    ASSERT_TRUE(error->TransportError);
    EXPECT_NE(error->TransportError->find("port " + std::to_string(closed.Port())), std::string::npos) << *error->TransportError;
}

// A root is a bare http(s) origin with an optional path: anything else would send the call
// elsewhere (a query or fragment swallows the path) or add credentials nobody asked for.
TEST_F(SdkEnvironment, ARootThatIsNoBareHttpOriginIsRefusedNamingTheSettingNotTheValue)
{
    struct Case {
        std::string root;
        const char* why;
    };
    const Case cases[] = {
        {"not a url", "it is not an absolute http or https URL"},
        {"ftp://127.0.0.1/files", "it is not an http or https URL"},
        {"tovrademo://callback", "it is not an http or https URL"},
        {TestRoot() + "?secret-x=1", "it has a query ('?')"},
        {TestRoot() + "#secret-f", "it has a fragment ('#')"},
        {"http://admin:secret-pw@127.0.0.1:" + std::to_string(server.Port()) + "/test", "it carries user information"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        Settings settings = BackendSettings();
        settings.Set("api.root_url_test", c.root);
        Restart(settings);
        auto error = Failure<SettingsError>(TovraLink::LinkAccount("ch", "u", "t"));
        ASSERT_TRUE(error);
        std::string message = error->what();
        EXPECT_TRUE(message.starts_with("Setting 'api.root_url_test' is not a usable API root: ")) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_TRUE(Failure<SettingsError>(TovraCheckout::CreateCheckoutLinkClient("u", "s", "i", "t")));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SdkEnvironment, OneTrailingSlashOnARootIsDropped)
{
    Settings settings = BackendSettings();
    settings.Set("api.root_url_test", TestRoot() + "/");
    settings.Set("api.root_url", "HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/");
    Restart(settings);
    EXPECT_EQ(TovraEnvironmentAdapter::GetRootUrl(TovraEnvironment::Test), TestRoot());
    Value(TovraLink::LinkAccount("ch", "u", "t"));
    Value(TovraLink::LinkAccount("ch", "u", "t", TovraEnvironment::Production));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].path, "/test/sdk/link_code/link");
    EXPECT_EQ(server.Requests()[1].path, "/sdk/link_code/link");
}
