#include "support/EngineFixture.h"

#include "app/SampleApp.h"
#include "app/standin/DemoAccountWiring.h"
#include "signin/AuthenticationManager.h"
#include "store/NavigationBlocker.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/sandbox/Sandbox.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>

using namespace Tovra::Engine;
using Tovra::Samples::StandIn::DemoAccountWiring;
using Tovra::Samples::AuthenticationManager;

namespace {

// First base, so the sandbox outlives the engine and its keep-alive connections close first.
struct SandboxHolder {
    Tovra::Sandbox::Sandbox sandbox;
};

/// The sample app as its composition root builds it, against the sandbox, signed in the way the
/// demo does it: the "browser" (an HTTP client here) submits the hosted login and the redirect
/// comes back as a deep link.
class SampleAppTest : public SandboxHolder, public Tovra::Testing::EngineFixture {
protected:
    SampleAppTest()
    {
        Settings settings;
        settings.Set("signin.app_client_id", sandbox.AppClientId());
        settings.Set("signin.cognito_domain", sandbox.BaseUrl());
        settings.Set("api.key", sandbox.ApiKey());
        settings.Set("api.root_url_test", sandbox.BaseUrl());
        Restart(std::move(settings));
        app = Tovra::Samples::SampleApp::Build(engine());
        document = app.MainDocument();
        Step(2);
    }

    std::shared_ptr<VisualElement> Element(const char* name) { return document->Root()->Q(name); }
    std::string Text(const char* name) { return document->Root()->Q<TextElement>(name)->Text(); }
    bool Click(const char* name) { return Element(name)->DispatchClick(); }
    bool Shown(const char* name) { return !Element(name)->GetStyle(StyleProperty::Display); }

    bool PumpUntilStatus(const std::string& status)
    {
        return PumpFramesUntil([&] { return Text("profile-status") == status; });
    }

    /// Submits the login page the app opened with the player's e-mail and name; returns the
    /// app link the answer redirects to ("" on any other answer).
    std::string SubmitLogin()
    {
        auto urls = browser().Urls();
        if (urls.empty() || !urls.back().starts_with(sandbox.BaseUrl() + "/login?")) return {};
        httplib::Client client("127.0.0.1", sandbox.Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        client.set_url_encode(false);
        auto page = client.Get(urls.back().substr(sandbox.BaseUrl().size()));
        if (!page || page->status != 200) return {};
        httplib::Params form{{"email", "ada@example.com"}, {"name", "Ada Player"}, {"action", "sign-in"}};
        static const std::regex hidden(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
        for (auto it = std::sregex_iterator(page->body.begin(), page->body.end(), hidden); it != std::sregex_iterator(); ++it)
            form.emplace((*it)[1], (*it)[2]);
        auto answer = client.Post("/login", form);
        if (!answer || answer->status != 303) return {};
        return answer->get_header_value("Location");
    }

    bool SignIn()
    {
        if (!Click("login-button")) return false;
        std::string link = SubmitLogin();
        if (link.empty()) return false;
        engine().GetDeepLinks().Push(link);
        return PumpUntilStatus("Signed in");
    }

    Tovra::Samples::SampleApp app;
    ScreenDocument* document = nullptr;
};

// Headless, on the manual clock, against the sandbox: the scene the host shows.
TEST_F(SampleAppTest, BuildsTheSceneFromSettingsAndBindsTheMainScreen)
{
    ASSERT_NE(app.Authentication(), nullptr);
    EXPECT_EQ(app.Authentication(), AuthenticationManager::Instance());
    ASSERT_NE(app.MainScreen(), nullptr);
    EXPECT_EQ(app.MainScreen()->Name(), Tovra::Samples::SampleApp::MAIN_SCREEN_OBJECT);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(std::filesystem::path(document->LoadedPath()).filename(), "main.xml");
    EXPECT_EQ(app.Settings().apiKey, sandbox.ApiKey());
    // Bound: the account stand-in filled the screen, the blocker covers this screen's tree.
    EXPECT_EQ(Text("login-button"), "Login");
    EXPECT_EQ(Text("profile-status"), "Signed out");
    EXPECT_TRUE(Element("demo-checkout-button"));
    ASSERT_NE(app.Blocker(), nullptr);
    EXPECT_EQ(&Tovra::Samples::NavigationBlocker::Instance(), app.Blocker());
    app.Blocker()->BlockNavigation();
    EXPECT_TRUE(Element(Tovra::Samples::NavigationBlocker::ELEMENT_NAME)->HasClass(Tovra::Samples::NavigationBlocker::VISIBLE_CLASS));
}

// A controller destroyed while its screen and the sign-in live on: its buttons, the events it
// listened to and the deep links it watched must not reach it (under the sanitizers a single
// call is a use-after-free).
TEST_F(SampleAppTest, ADestroyedControllerIsDeafToItsButtonsAndEvents)
{
    auto* wiring = app.MainScreen()->GetComponent<DemoAccountWiring>();
    ASSERT_NE(wiring, nullptr);
    engine().Destroy(*wiring);
    Step(); // released at the end of this frame
    LogCapture log;
    for (const char* button : {"login-button", "refresh-token-button", "open-webshop-button", "user-tab-button", "store-tab-button"})
        Element(button)->DispatchClick();
    auto* auth = app.Authentication();
    auth->OnLoginSuccess.Invoke();
    auth->OnLoginFailed.Invoke("refused");
    auth->OnLogout.Invoke();
    engine().GetDeepLinks().Push("tovrademo://elsewhere");
    Step(3);
    EXPECT_TRUE(browser().Urls().empty()) << "Login opened nothing";
    for (const auto& line : log.Lines())
        for (const char* reaction : {"[Demo] signed", "[Demo] sign-in", "[Demo] account"}) EXPECT_FALSE(line.starts_with(reaction)) << line;
    EXPECT_EQ(Text("profile-status"), "Signed out") << "the screen stays as the controller left it";
}

TEST_F(SampleAppTest, SignInFillsTheAccountScreenAndLogoutEmptiesIt)
{
    LogCapture log;
    EXPECT_EQ(Text("login-button"), "Login");
    EXPECT_EQ(Text("profile-status"), "Signed out");
    EXPECT_FALSE(Click("open-webshop-button")) << "disabled while signed out";

    // The stand-in tab bar: the account panel shows, the store hides.
    EXPECT_FALSE(Shown("user-tab-content"));
    Click("user-tab-button");
    EXPECT_TRUE(Shown("user-tab-content"));
    EXPECT_FALSE(Shown("store-tab-content"));
    EXPECT_TRUE(Element("user-tab-button")->HasClass(DemoAccountWiring::SELECTED_TAB_CLASS));
    EXPECT_FALSE(Element("store-tab-button")->HasClass(DemoAccountWiring::SELECTED_TAB_CLASS));

    ASSERT_TRUE(SignIn());
    EXPECT_EQ(Text("profile-name"), "Ada Player");
    EXPECT_EQ(Text("email-value"), "ada@example.com");
    EXPECT_NE(Text("user-id-value"), "--");
    EXPECT_TRUE(std::regex_match(Text("token-expiry-value"), std::regex(R"(\d+m \d\ds)"))) << Text("token-expiry-value");
    EXPECT_EQ(Text("login-button"), "Logout");
    EXPECT_EQ(Text("open-webshop-button"), "Open Web Shop");
    EXPECT_TRUE(Shown("refresh-token-button"));
    EXPECT_TRUE(log.Contains("[Demo] signed in"));

    // Refresh goes to the token endpoint and is told as a sign-in again.
    Click("refresh-token-button");
    EXPECT_TRUE(PumpFramesUntil([&] {
        auto lines = log.Lines();
        return std::count(lines.begin(), lines.end(), "[Demo] signed in") == 2;
    }));

    Click("login-button");
    EXPECT_EQ(Text("profile-status"), "Signed out");
    EXPECT_EQ(Text("profile-name"), "User Name");
    EXPECT_EQ(Text("email-value"), "--");
    EXPECT_EQ(Text("token-expiry-value"), "--");
    EXPECT_EQ(Text("login-button"), "Login");
    EXPECT_FALSE(Shown("refresh-token-button"));
    EXPECT_FALSE(Click("open-webshop-button"));
    EXPECT_TRUE(log.Contains("[Demo] signed out"));
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("code="), std::string::npos) << line;
        EXPECT_EQ(line.find("eyJ"), std::string::npos) << line;
    }
}

TEST_F(SampleAppTest, WebshopOpensForThePlayerAndItsLinkIsApproved)
{
    LogCapture log;
    ASSERT_TRUE(SignIn());
    std::string userId = Text("user-id-value");
    ASSERT_TRUE(Click("open-webshop-button"));
    ASSERT_TRUE(PumpFramesUntil([&] { return browser().Urls().back().find("/webshop?") != std::string::npos; }));
    EXPECT_EQ(browser().Urls().back(), httplib::append_query_params(sandbox.BaseUrl() + "/webshop", {{"user", userId}}));

    engine().GetDeepLinks().Push("tovrademo://tovra/login?code=" + sandbox.IssueLinkCode());
    ASSERT_TRUE(PumpUntilStatus("Account linked"));
    EXPECT_TRUE(log.Contains("[Demo] account linked"));
    // The link stays signed in: the profile is the player's still.
    EXPECT_EQ(Text("profile-name"), "Ada Player");

    // A code the backend no longer takes is a failure the player reads; still signed in.
    engine().GetDeepLinks().Push("tovrademo://tovra/login?code=used-or-unknown");
    ASSERT_TRUE(PumpFramesUntil([&] { return Text("profile-status").starts_with("Tovra login failed"); }));
    EXPECT_EQ(Text("login-button"), "Logout");
    EXPECT_TRUE(log.Contains("[Demo] sign-in failed"));
}

TEST_F(SampleAppTest, LinkRefusedAtOnceIsNotTakenForTheNextSignIn)
{
    LogCapture log;
    // Signed out: the manager refuses the link in the frame it arrives, with no approval sent.
    engine().GetDeepLinks().Push("tovrademo://tovra/login?code=" + sandbox.IssueLinkCode());
    ASSERT_TRUE(PumpUntilStatus("User not authenticated"));
    EXPECT_TRUE(log.Contains("[Demo] sign-in failed"));

    ASSERT_TRUE(SignIn());
    EXPECT_TRUE(log.Contains("[Demo] signed in"));
    EXPECT_FALSE(log.Contains("[Demo] account linked"));
}

TEST(DemoAccountWiringFormat, RemainingTimeIsWholeMinutesAndSeconds)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0m 00s"},       {59.9, "0m 59s"}, {61, "1m 01s"}, {3600, "60m 00s"},
        {-5, "0m 00s"},      {std::numeric_limits<double>::quiet_NaN(), "0m 00s"},
        {std::numeric_limits<double>::infinity(), "0m 00s"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(DemoAccountWiring::FormatRemaining(seconds), text) << seconds;
}

} // namespace
