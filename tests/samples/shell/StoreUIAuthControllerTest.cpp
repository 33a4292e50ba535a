// The main screen's controller on the real layout: tabs and help cards, the login and refresh
// buttons, the profile view, and the web shop call against a loopback backend.
#include "samples/signin/JwtText.h"
#include "samples/signin/SignInFixture.h"
#include "support/FullDisk.h"

#include "shell/ScreenFiles.h"
#include "shell/StoreUIAuthController.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpExchange.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>

using namespace Tovra::Engine;
using Tovra::Samples::AuthenticationManager;
using Tovra::Samples::StoreUIAuthController;
using Tovra::Testing::MakeJwt;

namespace {

// exp 2026-01-01T13:00:00Z: an hour after the test clock's start.
const std::string ID_TOKEN = MakeJwt(
    R"({"sub":"user-7","email":"ana@example.com","name":"Ana Lima","exp":1767272400,"zoneinfo":"Europe/Lisbon","aud":"client1a2b3c4d5e6f7g8h9i0jk","custom_flag":""})");

class AccountScreen : public Tovra::Testing::SignInFixture {
protected:
    AccountScreen()
    {
        // The route is set up once and reads the status and body when a request arrives, so a test
        // can change the answer between clicks. The handler runs on a thread of the server, hence
        // the lock.
        server.Post("/sdk/server/generate_url", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(webshopMutex);
            res.status = webshopStatus;
            res.set_content(webshopBody, "application/json");
        });
    }

    // The screen with the controller; `withManager` adds the sign-in first. 0.5 s later it is bound.
    StoreUIAuthController& Screen(bool withManager = true, bool bind = true, bool dropWebshopPanel = false)
    {
        // Each call makes a new manager and stores its address, so a test that restarts the app
        // gets a valid pointer again by calling Screen().
        if (withManager) manager = &CreateManager();
        auto& object = engine().CreateGameObject("MainScreen");
        auto& document = object.AddComponent<ScreenDocument>();
        document.Load(Tovra::Samples::ScreenFiles::MainLayout().string());
        // Has to happen before the controller binds, so that its lookup of the panel finds
        // nothing.
        if (dropWebshopPanel) document.Root()->Q("webshop-tab-content")->RemoveFromHierarchy();
        auto& controller = object.AddComponent<StoreUIAuthController>();
        Step(); // Start: the 0.5 s wait begins
        // Just past the 0.5 s wait. With bind false the caller gets the screen between Start and
        // binding and has to step the rest itself.
        if (bind) Step(1, 0.51);
        return controller;
    }
    // Needs an earlier Screen() call, since it dereferences the manager that call stores.
    void SignInNow()
    {
        AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1", 3600));
        SignIn(*manager);
    }
    void AnswerWebshop(int status, std::string body)
    {
        // Both values change under one lock, so the handler cannot pair a new status with an old
        // body.
        std::lock_guard lock(webshopMutex);
        webshopStatus = status;
        webshopBody = std::move(body);
    }
    // Reads the attribute list as name and value pairs in display order, so one comparison checks
    // the order, the texts and the absence of extra rows. A child that is not a Label reads as
    // "?", which makes the comparison fail instead of dereferencing null.
    std::vector<std::pair<std::string, std::string>> Rows(const StoreUIAuthController& controller)
    {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& row : controller.attributesContainer->Children()) {
            auto name = std::dynamic_pointer_cast<Label>(row->ChildAt(0));
            auto value = std::dynamic_pointer_cast<Label>(row->ChildAt(1));
            rows.emplace_back(name ? name->Text() : "?", value ? value->Text() : "?");
        }
        return rows;
    }
    // The help card is shown and hidden through this class, so its display style would not tell
    // the two states apart in these tests.
    static bool Visible(const VisualElement& element) { return element.HasClass("visible"); }
    // An empty optional equals no Display value, so an expectation against Flex or None also fails
    // when the style is absent.
    static std::optional<Display> DisplayOf(const std::shared_ptr<VisualElement>& element)
    {
        return element->GetStyleAs<Display>(StyleProperty::Display);
    }

    // Null until Screen() creates the manager. After RestartApp it has to be set again by another
    // Screen() call before use.
    AuthenticationManager* manager = nullptr;
    // Guards the two fields below: the test writes them while the server's handler may be reading
    // them.
    std::mutex webshopMutex;
    int webshopStatus = 200;
    // Together with status 200 this is a successful answer, so a test that does not care about the
    // reply can click the button without calling AnswerWebshop first.
    std::string webshopBody = R"({"url":"https://shop.example/p/user-7"})";
};

TEST_F(AccountScreen, StartsOnTheStoreTabWithItsHelpCardEvenIfDismissedBefore)
{
    // Written before the controller exists, so it stands for a dismissal left over from an earlier
    // run.
    engine().GetPreferences().SetInt("help_dismissed_store", 1);
    // Stops before binding, which shows that the old dismissal is already cleared by the end of
    // the first frame and not only when the elements are bound.
    auto& controller = Screen(true, false);
    EXPECT_FALSE(engine().GetPreferences().HasKey("help_dismissed_store")) << "a dismissal lasts one run";
    Step(1, 0.51);
    EXPECT_EQ(controller.GetActiveTab(), "store");
    EXPECT_EQ(DisplayOf(controller.storeTabContent), Display::Flex);
    EXPECT_EQ(DisplayOf(controller.userTabContent), Display::None);
    EXPECT_FALSE(Visible(*controller.helpDescriptionDialog));
    // The card follows its tab by about 0.3 s: 0.51 s to bind plus 0.31 s here makes 0.82 s.
    Step(1, 0.31);
    EXPECT_TRUE(Visible(*controller.helpDescriptionDialog)) << "about 0.8 s after start";
    EXPECT_EQ(controller.helpDescriptionDialog->Q<Label>("help-description-title")->Text(), "Tovra Pay for IAPs");
    EXPECT_EQ(controller.helpDescriptionText->Text(), controller.tabDescriptions.at("store"));
    EXPECT_EQ(controller.webshopButton->Text(), "Please Login First");
    EXPECT_FALSE(controller.webshopButton->EnabledSelf());
    EXPECT_TRUE(controller.webshopButton->HasClass("disabled-button"));
    EXPECT_EQ(DisplayOf(controller.refreshTokenButton), Display::None);
}

TEST_F(AccountScreen, ADismissedCardStaysAwayForTheRun)
{
    auto& controller = Screen();
    // Selecting a tab starts the card's delay afresh, so each switch in this test is followed by a
    // 0.31 s step before the card is checked.
    controller.webshopTabButton->DispatchClick();
    Step(1, 0.31);
    ASSERT_TRUE(Visible(*controller.helpDescriptionDialog));
    controller.helpDescriptionCloseButton->DispatchClick();
    EXPECT_FALSE(Visible(*controller.helpDescriptionDialog));
    // The key is "help_dismissed_" plus the tab's key, so a dismissal counts for one tab and the
    // account tab's card still appears below.
    EXPECT_EQ(engine().GetPreferences().GetInt("help_dismissed_webshop", 0), 1);
    controller.userTabButton->DispatchClick();
    Step(1, 0.31);
    EXPECT_TRUE(Visible(*controller.helpDescriptionDialog));
    controller.webshopTabButton->DispatchClick();
    // The full delay has to pass here too; checked sooner, the card would be hidden whether or not
    // the dismissal was respected.
    Step(1, 0.31);
    EXPECT_FALSE(Visible(*controller.helpDescriptionDialog));
}

TEST_F(AccountScreen, TabKeysIgnoreCaseAndAnUnknownOneSelectsNothing)
{
    auto& controller = Screen();
    controller.SelectTab("USER");
    EXPECT_EQ(controller.GetActiveTab(), "user");
    LogCapture log;
    controller.SelectTab("shop");
    // Comparing the whole list also proves that the unknown key logs exactly one error.
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"[StoreAuth] Unknown tab: shop"});
    // An unknown key clears the selection instead of keeping "user", and the loop below checks
    // that no panel stays displayed.
    EXPECT_EQ(controller.GetActiveTab(), "");
    for (const auto& panel : {controller.userTabContent, controller.storeTabContent, controller.webshopTabContent})
        EXPECT_EQ(DisplayOf(panel), Display::None);
}

TEST_F(AccountScreen, AMissingPanelLeavesTheTabsInert)
{
    // Capturing starts before Screen(), because the message is logged while the controller binds.
    LogCapture log;
    auto& controller = Screen(true, true, true);
    EXPECT_TRUE(log.Contains("[StoreAuth] Tab elements not found"));
    // The account panel does exist here, yet its button does nothing: one missing panel turns off
    // switching for all the tabs.
    controller.userTabButton->DispatchClick();
    EXPECT_FALSE(controller.userTabButton->HasClass("tab-selected"));
    EXPECT_TRUE(controller.storeTabButton->HasClass("tab-selected")) << "the layout's own selection stays";
}

TEST_F(AccountScreen, SigningInFillsTheProfileAndSwitchesToTheAccountTab)
{
    auto& controller = Screen();
    SignInNow();
    Step();
    EXPECT_EQ(controller.GetActiveTab(), "user");
    EXPECT_EQ(controller.loginButton->Text(), "LOGOUT");
    EXPECT_EQ(controller.profileStatus->Text(), "Logged in");
    EXPECT_EQ(controller.profileStatus->GetStyleAs<Color>(StyleProperty::TextColor), (Color{0.3f, 0.8f, 0.3f, 1}));
    EXPECT_EQ(controller.profileName->Text(), "Ana Lima");
    EXPECT_EQ(controller.userIdValue->Text(), "user-7");
    EXPECT_EQ(controller.emailValue->Text(), "ana@example.com");
    // Stepping frames does not move the wall clock, so the full 3600 s are still left and the text
    // is exact.
    EXPECT_EQ(controller.tokenExpiryValue->Text(), "1h 0m 0s");
    // Priority keys first, then the rest by name; no row for an empty value; exp on the local clock.
    EXPECT_EQ(Rows(controller),
              (std::vector<std::pair<std::string, std::string>>{
                  {"SUB", "user-7"},
                  {"Email", "ana@example.com"},
                  {"Name", "Ana Lima"},
                  {"Exp", "2026-01-01 13:00:00"},
                  {"Aud", "client1a2b3c4d5e6f7g8h9i0jk"},
                  {"Zoneinfo", "Europe/Lisbon"},
              }));
    EXPECT_EQ(DisplayOf(controller.refreshTokenButton), Display::Flex);
    EXPECT_EQ(controller.webshopButton->Text(), "Open Webshop");
    EXPECT_TRUE(controller.webshopButton->EnabledSelf());

    // A second later the view is rebuilt from the clock.
    wallClock().AdvanceSeconds(3600 - 59);
    // The clock moved 3541 s, leaving 59 of the 3600. The 1.01 s frame passes the one-second
    // interval that rebuilds the view, and the hours part is dropped once it is zero.
    Step(1, 1.01);
    EXPECT_EQ(controller.tokenExpiryValue->Text(), "0m 59s");

    controller.loginButton->DispatchClick(); // signed in: logs out
    Step();
    EXPECT_EQ(controller.loginButton->Text(), "LOGIN / SIGN UP");
    EXPECT_EQ(controller.profileStatus->Text(), "Not logged in");
    EXPECT_EQ(controller.profileName->Text(), "User Name");
    EXPECT_EQ(controller.userIdValue->Text(), "--");
    // Logging out removes the attribute rows themselves, while the fixed fields above go back to
    // their placeholder texts.
    EXPECT_EQ(controller.attributesContainer->ChildCount(), 0u);
    EXPECT_EQ(DisplayOf(controller.refreshTokenButton), Display::None);
    EXPECT_EQ(controller.webshopButton->Text(), "Please Login First");
}

// A full disk at sign-in: the provider's tokens work, so the player is signed in for this run,
// and the screen, the events and what is kept agree that it was not saved: the status says so,
// and a restart starts signed out.
TEST_F(AccountScreen, ASignInThatCannotBeSavedLastsThisRunAndSaysSo)
{
    // A small separate volume, so filling it cannot affect other files. Where it cannot be set up
    // the test is skipped, not failed.
    Tovra::Testing::FullDisk disk(256 * 1024);
    if (!disk.Available()) GTEST_SKIP() << disk.Reason();
    const std::vector<std::pair<std::string, std::string>> onDisk = {
        {"storage.secure_file", (disk.Path() / "secure.json").string()},
        {"storage.key_file", (disk.Path() / "secure.key").string()},
        {"storage.preferences_file", (disk.Path() / "preferences.json").string()},
    };
    // The secure file, its key and the preferences all move to the small disk, so no part of the
    // sign-in can be saved elsewhere once it is full.
    RestartApp(onDisk);
    auto& controller = Screen();
    manager->OpenLoginUI(); // the verifier and the key still fit
    disk.Fill();
    AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1", 3600));
    LogCapture log;
    // The login is played by hand instead of through SignIn(), because the disk has to fill
    // between opening the login page and the redirect coming back.
    engine().GetDeepLinks().Push("tovrademo://callback?code=code-1");
    Step();
    Settle();
    Step();

    EXPECT_EQ(events.successes, 1);
    EXPECT_TRUE(events.failures.empty());
    EXPECT_TRUE(manager->IsAuthenticated());
    // Being signed in and having the sign-in saved are separate facts: the first holds here
    // without the second, and the status text shows the difference.
    EXPECT_FALSE(manager->IsSignInKept());
    EXPECT_EQ(controller.profileStatus->Text(), "Logged in (not saved)");
    auto warnings = log.Lines(LogLevel::Warning);
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(warnings.back().starts_with("[Auth] Signed in for this session only: the sign-in could not be saved: ")) << warnings.back();
    EXPECT_NE(warnings.back().find("No space left on device"), std::string::npos) << warnings.back();

    // Starts again on the same three files, so anything that had been saved would be found and
    // restored.
    RestartApp(onDisk);
    auto& restarted = CreateManager();
    Step(2);
    EXPECT_FALSE(restarted.IsAuthenticated()) << "a sign-in that was not saved came back";
    // The count was 1 before the restart, so it starts anew with the new manager, and starting up
    // reports no success of its own.
    EXPECT_EQ(events.successes, 0);
}

// A sign-in can end with no event: its token expires and nothing can refresh it. The screen
// then shows the signed-out state and LOGIN signs in again; a provider that is down only delays
// the refresh, and the screen keeps the player (whose LOGOUT still signs out).
TEST_F(AccountScreen, AnEndedSignInShowsTheSignedOutScreenAndItsButtonsWork)
{
    struct Case {
        const char* name;
        std::string refreshToken;
        int refreshStatus; // what every refresh gets; 0: none is sent
        bool keptSignedIn;
    };
    const std::vector<Case> cases = {
        {"no refresh token", "", 0, false},
        {"refresh refused", "refresh-1", 400, false},
        {"provider down", "refresh-1", 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh app, so no tokens, browser pages or screen state carry
        // over from the case before.
        RestartApp();
        auto& controller = Screen();
        AnswerToken(200, TokenReply("access-1", ID_TOKEN, c.refreshToken, 600));
        SignIn(*manager);
        Step();
        ASSERT_EQ(controller.profileStatus->Text(), "Logged in");
        // The stand-in answers 500 once its queue is empty: the provider down.
        if (c.refreshStatus == 400) AnswerToken(400, R"({"error":"invalid_grant"})");
        // Answers are used in order. In the refused case the 400 goes to the refresh and this one
        // to the later login; without a refresh token nothing else takes it first.
        if (!c.keptSignedIn) AnswerToken(200, TokenReply("access-2", ID_TOKEN, "refresh-2", 600)); // the next sign-in
        wallClock().AdvanceSeconds(601); // past the expiry, with no frame in between to refresh
        // Each frame is longer than the view's one-second interval, and settling lets a refresh
        // request finish, so the screen has seen both the expiry and the refresh's outcome.
        for (int i = 0; i < 3; ++i) StepAndSettle(1.01);

        EXPECT_EQ(controller.profileStatus->Text(), c.keptSignedIn ? "Logged in" : "Not logged in");
        EXPECT_EQ(controller.loginButton->Text(), c.keptSignedIn ? "LOGOUT" : "LOGIN / SIGN UP");
        EXPECT_EQ(controller.webshopButton->Text(), c.keptSignedIn ? "Open Webshop" : "Please Login First");
        // The first login has already opened a page, so the checks below compare against this
        // count and not against zero.
        std::size_t opened = browser().Urls().size();
        controller.loginButton->DispatchClick();
        if (c.keptSignedIn) {
            Step();
            EXPECT_EQ(browser().Urls().size(), opened) << "LOGOUT opened no login page";
            EXPECT_EQ(controller.profileStatus->Text(), "Not logged in");
            // With the provider down the token has expired but the sign-in is still held; LOGOUT
            // has to drop that too, or a later refresh could bring the player back.
            EXPECT_FALSE(manager->HoldsSignIn());
            continue;
        }
        ASSERT_EQ(browser().Urls().size(), opened + 1) << "LOGIN opened the login page";
        engine().GetDeepLinks().Push("tovrademo://callback?code=code-2");
        Step();
        Settle();
        Step();
        EXPECT_EQ(controller.profileStatus->Text(), "Logged in");
        EXPECT_TRUE(manager->IsAuthenticated());
    }
}

TEST_F(AccountScreen, FormsOfNamesValuesAndTimeLeft)
{
    auto& controller = Screen();
    EXPECT_EQ(controller.FormatAttributeName("given_name"), "Given Name");
    EXPECT_EQ(controller.FormatAttributeName("auth_time"), "Auth Time");
    EXPECT_EQ(controller.FormatAttributeName("iat"), "IAT");
    // Only underscores separate words; a colon stays in place and the letter after it is not
    // capitalised.
    EXPECT_EQ(controller.FormatAttributeName("cognito:username"), "Cognito:username");
    EXPECT_EQ(controller.FormatAttributeValue("exp", "0"), "1970-01-01 00:00:00");
    // Not a whole number of seconds, so the text is passed through unchanged.
    EXPECT_EQ(controller.FormatAttributeValue("exp", "12.5"), "12.5");
    // The key decides whether a value is a time: the same digits under exp would be shown as a
    // date.
    EXPECT_EQ(controller.FormatAttributeValue("email", "1767272400"), "1767272400");
    wallClock().SetUtcOffsetSeconds(3600);
    // Times are shown with the clock's UTC offset, so second 0 at one hour ahead reads 01:00:00.
    EXPECT_EQ(controller.FormatAttributeValue("auth_time", "0"), "1970-01-01 01:00:00");
}

TEST_F(AccountScreen, TheRefreshButtonSaysWhatHappened)
{
    auto& controller = Screen();
    auto& button = *controller.refreshTokenButton;
    button.DispatchClick(); // signed out
    EXPECT_EQ(button.Text(), "Not Logged In");
    EXPECT_TRUE(button.EnabledSelf());
    // The "Not Logged In" text lasts 2 s. The button stays enabled meanwhile, so the player can
    // press it again.
    Step(1, 2.01);
    EXPECT_EQ(button.Text(), "Force Refresh");

    SignInNow();
    // A refresh reply may leave out the ID token and the refresh token; this one carries only a
    // new access token.
    AnswerToken(200, TokenReply("access-2", "", "", 3600));
    button.DispatchClick();
    EXPECT_EQ(button.Text(), "Refreshing...");
    EXPECT_FALSE(button.EnabledSelf());
    // The busy text is held for about 3 s from the click: still there at 2.9 s, gone at 3.1 s.
    Step(1, 2.9);
    EXPECT_EQ(button.Text(), "Refreshing...");
    Step(1, 0.2);
    EXPECT_EQ(button.Text(), "Force Refresh");
    EXPECT_TRUE(button.EnabledSelf());
}

TEST_F(AccountScreen, TheWebShopCallAndEachWayItFails)
{
    auto& controller = Screen();
    SignInNow();
    Step();
    struct Case {
        int status;
        std::string body;
        std::string opened;  // "" when nothing opens
        std::string logLine; // the error's beginning, "" for none
    };
    const std::vector<Case> cases = {
        {200, R"({"url":"https://shop.example/p/user-7","extra":1})", "https://shop.example/p/user-7", ""},
        {200, R"({"other":"x"})", "", "[StoreAuth] Empty URL in webshop response"},
        {401, R"({"error":"unauthorized"})", "", "[StoreAuth] Webshop request failed: HTTP/1.1 401"},
        {200, "<html>", "", "[StoreAuth] Error opening webshop: Invalid JSON: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        AnswerWebshop(c.status, c.body);
        std::size_t opened = browser().Urls().size();
        // The server's list also holds the token request of the sign-in, so only growth beyond
        // this count proves that the click sent something.
        std::size_t sent = server.Requests().size();
        LogCapture log;
        controller.webshopButton->DispatchClick();
        // Both halves are needed: the longer list shows that this case's call reached the server,
        // and a zero active count that the client has finished with the answer.
        ASSERT_TRUE(PumpFramesUntil([&] { return server.Requests().size() > sent && engine().GetHttp().ActiveCount() == 0; }));
        Step(2);
        EXPECT_EQ(browser().Urls().size(), opened + (c.opened.empty() ? 0 : 1));
        if (!c.opened.empty()) {
            EXPECT_EQ(browser().Urls().back(), c.opened);
        }
        auto errors = log.Lines(LogLevel::Error);
        if (c.logLine.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            // Only the beginning is compared, because the rest of the line carries details such as
            // the JSON parser's own message.
            EXPECT_TRUE(errors[0].starts_with(c.logLine)) << errors[0];
        }
    }
    auto request = server.Requests().back();
    EXPECT_EQ(request.path, "/sdk/server/generate_url");
    // Compared as text, so the order of the keys and the absence of extra fields are checked as
    // well.
    EXPECT_EQ(request.body, R"({"user":{"id":"user-7","email":"ana@example.com"},"target":"DEFAULT"})");
    EXPECT_EQ(request.Header("x-tovra-api-key"), API_KEY);
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
}

// What a network panel sees of the sign-in, a refresh and the web shop: every exchange, and no
// secret in any of them.
TEST_F(AccountScreen, TheTrafficObserverSeesEveryExchangeWithItsSecretsMasked)
{
    struct Recorder : HttpObserver {
        std::vector<HttpExchange> seen;
        // Keeps a copy of each exchange, so the checks can run after the requests are over.
        void OnExchange(const HttpExchange& exchange) override { seen.push_back(exchange); }
    };
    auto recorder = std::make_shared<Recorder>();
    // Set before the screen and the sign-in, so that the very first token request is recorded.
    engine().GetHttp().SetObserver(recorder);
    auto& controller = Screen();
    SignInNow();
    AnswerToken(200, TokenReply("access-2", ID_TOKEN, "refresh-2", 3600));
    controller.refreshTokenButton->DispatchClick();
    // Two exchanges are due by now, the login's code exchange and the refresh. Waiting for both
    // keeps the web shop call third in the list.
    ASSERT_TRUE(PumpFramesUntil([&] { return engine().GetHttp().ActiveCount() == 0 && recorder->seen.size() >= 2; }));
    controller.webshopButton->DispatchClick();
    ASSERT_TRUE(PumpFramesUntil([&] { return recorder->seen.size() >= 3 && engine().GetHttp().ActiveCount() == 0; }));

    ASSERT_EQ(recorder->seen.size(), 3u);
    EXPECT_EQ(recorder->seen[0].method, "POST");
    EXPECT_TRUE(recorder->seen[0].url.ends_with("/oauth2/token"));
    EXPECT_EQ(recorder->seen[0].status, 200);
    // The grant type stays readable while the values of code and code_verifier are masked: masking
    // goes by field, not by hiding the whole body.
    EXPECT_NE(recorder->seen[0].requestBody.find("grant_type=authorization_code"), std::string::npos);
    EXPECT_NE(recorder->seen[0].requestBody.find("code=•••"), std::string::npos);
    EXPECT_NE(recorder->seen[0].requestBody.find("code_verifier=•••"), std::string::npos) << "the PKCE verifier";
    EXPECT_NE(recorder->seen[0].responseBody.find("\"access_token\":\"•••\""), std::string::npos);
    EXPECT_TRUE(recorder->seen[2].url.ends_with("/sdk/server/generate_url"));
    EXPECT_GT(recorder->seen[2].responseBytes, 0u);
    const std::vector<std::string> secrets = {"code-1", "access-1", "refresh-1", "access-2", "refresh-2", ID_TOKEN, API_KEY};
    for (const HttpExchange& exchange : recorder->seen) {
        // Everything recorded is joined into one text, so a secret is found wherever it turns up:
        // in the address, a body, the error or a header, which is where the API key travels.
        std::string all = exchange.url + exchange.requestBody + exchange.responseBody + exchange.error;
        for (const auto& [name, value] : exchange.requestHeaders) all += name + ": " + value + "\n";
        for (const auto& [name, value] : exchange.responseHeaders) all += name + ": " + value + "\n";
        for (const std::string& secret : secrets) EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in " << exchange.url;
    }
}

TEST_F(AccountScreen, ADestroyedScreenHearsNoMoreSignInEvents)
{
    auto& controller = Screen();
    // Holds its own share of the button, taken while the controller is alive, so it can still be
    // clicked after the screen is destroyed.
    auto login = controller.loginButton;
    engine().Destroy(controller.GetGameObject());
    Step();
    LogCapture log;
    // The manager is not part of the destroyed object, so the sign-in still runs and raises its
    // events with the controller gone.
    SignInNow();
    login->DispatchClick();
    // Three seconds of frames give delayed work, such as the help card or the one-second view
    // update, time to show up if it were still running.
    Step(3, 1.0);
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("[StoreAuth]"), std::string::npos) << line;
    // The one page is the login that SignInNow opened through the manager.
    EXPECT_EQ(browser().Urls().size(), 1u) << "the old login button opened nothing more";
}

} // namespace
