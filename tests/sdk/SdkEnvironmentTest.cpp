// Which root a call goes to, and what a call does when that root is missing, unreachable or
// not a URL at all.

#include "SdkFixture.h"
#include "support/ClosedPort.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraEnvironmentAdapter.h>
#include <tovra/core/TovraExceptions.h>
#include <tovra/core/TovraLink.h>
#include <tovra/engine/core/Settings.h>
#include <tovra/engine/net/HttpError.h>

#include <gtest/gtest.h>

#include <string>

using namespace Tovra::Core;
using namespace Tovra::Core::Exceptions;
using Tovra::Engine::HttpError;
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

TEST_F(SdkEnvironment, ARefusedConnectionIsARequestErrorWithStatusZero)
{
    ClosedPort closed;
    Settings settings = BackendSettings();
    settings.Set("api.root_url_test", closed.Url(""));
    Restart(settings);
    auto error = Failure<TovraRequestError>(
        TovraCheckout::CreateCheckoutLink("u", "e", "s", {"a", "1", 1, "i", "n", "d"}, "k"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, 0);
    EXPECT_EQ(error->Message.value_or(""), "");
    EXPECT_STREQ(error->what(), "[TOVRA] Error - Code: 0, Message: ");
}

TEST_F(SdkEnvironment, AMalformedRootFailsWithTheTransportsError)
{
    Settings settings = BackendSettings();
    settings.Set("api.root_url_test", "not a url");
    Restart(settings);
    EXPECT_TRUE(Failure<HttpError>(TovraLink::LinkAccount("ch", "u", "t")));
    EXPECT_TRUE(Failure<HttpError>(TovraCheckout::CreateCheckoutLinkClient("u", "s", "i", "t")));
    EXPECT_TRUE(server.Requests().empty());
}
