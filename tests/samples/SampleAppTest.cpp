#include "support/EngineFixture.h"

#include "app/SampleApp.h"
#include "shell/StoreUIAuthController.h"
#include "signin/AuthenticationManager.h"
#include "store/NavigationBlocker.h"
#include "store/StoreExample.h"
#include "store/TovraStoreUIController.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/engine/platform/Keyboard.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/sandbox/Sandbox.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>

using namespace Tovra::Engine;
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
        Step(1, 0.51); // the account screen binds half a second after its first frame
    }

    std::shared_ptr<VisualElement> Element(const char* name) { return document->Root()->Q(name); }
    std::string Text(const char* name) { return document->Root()->Q<TextElement>(name)->Text(); }
    bool Click(const char* name) { return Element(name)->DispatchClick(); }
    bool Shown(const char* name) { return Element(name)->GetStyleAs<Display>(StyleProperty::Display) != Display::None; }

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
        return PumpUntilStatus("Logged in");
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
    // Bound: the account screen shows the signed-out state on the store tab, the store its four
    // items with their pictures, and the blocker covers this screen's tree.
    ASSERT_NE(app.Account(), nullptr);
    EXPECT_EQ(app.Account()->GetActiveTab(), "store");
    EXPECT_EQ(Text("login-button"), "LOGIN / SIGN UP");
    EXPECT_EQ(Text("profile-status"), "Not logged in");
    ASSERT_NE(app.Store(), nullptr);
    EXPECT_EQ(app.Store()->apiKey, sandbox.ApiKey());
    EXPECT_EQ(Text("buy-button-1"), "$0.99");
    EXPECT_EQ(Text("buy-button-4"), "$2.99");
    auto picture = Element("item-3-image")->GetStyleAs<ImageRef>(StyleProperty::BackgroundImage);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->source.starts_with("data:image/svg+xml;base64,")) << picture->source.substr(0, 40);
    ASSERT_NE(app.Blocker(), nullptr);
    EXPECT_EQ(&Tovra::Samples::NavigationBlocker::Instance(), app.Blocker());
    app.Blocker()->BlockNavigation();
    EXPECT_TRUE(Element(Tovra::Samples::NavigationBlocker::ELEMENT_NAME)->HasClass(Tovra::Samples::NavigationBlocker::VISIBLE_CLASS));

    // S closes the store (its tab's content hides, a hint how to reopen it shows in its place)
    // and opens it again (the hint goes).
    auto hint = Element("store-closed-hint");
    EXPECT_EQ(hint->GetStyleAs<Display>(StyleProperty::Display), Display::None);
    engine().GetKeyboard().Press(Key::S);
    Step();
    EXPECT_EQ(Element("store-tab-content")->GetStyleAs<Visibility>(StyleProperty::Visibility), Visibility::Hidden);
    EXPECT_EQ(hint->GetStyleAs<Display>(StyleProperty::Display), Display::Flex);
    EXPECT_EQ(hint->GetStyleAs<Visibility>(StyleProperty::Visibility), Visibility::Visible);
    engine().GetKeyboard().Press(Key::S);
    Step();
    EXPECT_EQ(Element("store-tab-content")->GetStyleAs<Visibility>(StyleProperty::Visibility), Visibility::Visible);
    EXPECT_EQ(hint->GetStyleAs<Display>(StyleProperty::Display), Display::None);
}

// The store's settings popup on the app's own screen: opened, closed, gone from the screen.
TEST_F(SampleAppTest, TheSettingsPopupClosesOnTheAppsScreen)
{
    Click("settings-button");
    EXPECT_EQ(Element("settings-popup")->GetStyleAs<Display>(StyleProperty::Display), Display::Flex);
    Click("settings-popup-close-button");
    Step(1, 0.31);
    Step();
    EXPECT_EQ(Element("settings-popup")->GetStyleAs<Display>(StyleProperty::Display), Display::None);
}

// Controllers destroyed while their screen and the sign-in live on: their buttons, the events
// they listened to and the deep links must not reach them (under the sanitizers a single call
// is a use-after-free).
TEST_F(SampleAppTest, DestroyedControllersAreDeafToTheirButtonsAndEvents)
{
    engine().Destroy(*app.Account());
    engine().Destroy(*app.Store());
    Step(); // released at the end of this frame
    LogCapture log;
    for (const char* button : {"login-button", "refresh-token-button", "open-webshop-button", "user-tab-button", "store-tab-button",
                               "buy-button-1", "settings-button", "open-channel-selection-button", "help-button"})
        Element(button)->DispatchClick();
    auto* auth = app.Authentication();
    auth->OnLoginSuccess.Invoke();
    auth->OnLoginFailed.Invoke("refused");
    auth->OnLogout.Invoke();
    engine().GetDeepLinks().Push("tovrademo://elsewhere");
    Step(3, 1.0);
    EXPECT_TRUE(browser().Urls().empty()) << "Login opened nothing";
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("[StoreAuth]"), std::string::npos) << line;
        EXPECT_EQ(line.find("[StoreUI]"), std::string::npos) << line;
    }
    EXPECT_EQ(Text("profile-status"), "Not logged in") << "the screen stays as the controller left it";
}

TEST_F(SampleAppTest, SignInFillsTheAccountScreenAndLogoutEmptiesIt)
{
    LogCapture log;
    EXPECT_FALSE(Click("open-webshop-button")) << "disabled while signed out";
    ASSERT_TRUE(SignIn());
    EXPECT_EQ(app.Account()->GetActiveTab(), "user") << "a sign-in shows the account tab";
    EXPECT_EQ(Text("profile-name"), "Ada Player");
    EXPECT_EQ(Text("email-value"), "ada@example.com");
    EXPECT_NE(Text("user-id-value"), "--");
    EXPECT_TRUE(std::regex_match(Text("token-expiry-value"), std::regex(R"((\d+h )?\d+m \d+s)"))) << Text("token-expiry-value");
    EXPECT_EQ(Text("login-button"), "LOGOUT");
    EXPECT_EQ(Text("open-webshop-button"), "Open Webshop");
    EXPECT_TRUE(Shown("refresh-token-button"));

    Click("login-button");
    Step();
    EXPECT_EQ(Text("profile-status"), "Not logged in");
    EXPECT_EQ(Text("profile-name"), "User Name");
    EXPECT_EQ(Text("email-value"), "--");
    EXPECT_EQ(Text("login-button"), "LOGIN / SIGN UP");
    EXPECT_FALSE(Click("open-webshop-button"));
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

    int successes = 0;
    app.Authentication()->OnLoginSuccess.Subscribe([&] { ++successes; });
    engine().GetDeepLinks().Push("tovrademo://tovra/login?code=" + sandbox.IssueLinkCode());
    ASSERT_TRUE(PumpFramesUntil([&] { return successes == 1; })) << "the approval is told as a sign-in success";
    EXPECT_EQ(Text("profile-name"), "Ada Player") << "the link stays signed in";
    EXPECT_EQ(Text("login-button"), "LOGOUT");
}

TEST_F(SampleAppTest, APurchaseIsForThePlayerSignedInAndForANewGuestOtherwise)
{
    // The bodies of the checkout links created so far, oldest first.
    auto checkouts = [&] {
        std::vector<nlohmann::json> bodies;
        for (const auto& call : sandbox.Calls())
            if (call.path == "/sdk/server/checkout_links/generate_quick_pay_url") bodies.push_back(nlohmann::json::parse(call.body));
        return bodies;
    };
    ASSERT_TRUE(SignIn());
    const auto player = app.Authentication()->GetUserData();
    ASSERT_FALSE(player->UserId.empty());
    ASSERT_TRUE(Click("store-tab-button"));
    ASSERT_TRUE(Click("buy-button-2"));
    ASSERT_TRUE(PumpFramesUntil([&] { return checkouts().size() == 1; }));
    EXPECT_EQ(checkouts()[0]["user"]["id"], player->UserId);
    EXPECT_EQ(checkouts()[0]["user"]["validatedEmail"], "ada@example.com");

    // Signed out, each checkout is a guest's, made up afresh.
    app.Authentication()->Logout();
    ASSERT_TRUE(Click("buy-button-1"));
    ASSERT_TRUE(PumpFramesUntil([&] { return checkouts().size() == 2; }));
    ASSERT_TRUE(Click("buy-button-3"));
    ASSERT_TRUE(PumpFramesUntil([&] { return checkouts().size() == 3; }));
    const auto bodies = checkouts();
    for (std::size_t i : {1u, 2u}) {
        EXPECT_TRUE(std::regex_match(bodies[i]["user"]["id"].get<std::string>(), std::regex("guest_[0-9a-f]{8}"))) << bodies[i];
        EXPECT_TRUE(std::regex_match(bodies[i]["user"]["validatedEmail"].get<std::string>(), std::regex("guest_[0-9a-f]{8}@example\\.com")))
            << bodies[i];
    }
    EXPECT_NE(bodies[1]["user"]["id"], bodies[2]["user"]["id"]);
    EXPECT_NE(bodies[1]["user"]["validatedEmail"], bodies[2]["user"]["validatedEmail"]);
}

} // namespace
