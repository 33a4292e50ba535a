#include "support/EngineFixture.h"
#include "support/TempDir.h"

#include "signin/AuthPopup.h"
#include "signin/AuthenticationManager.h"
#include "signin/TokenManager.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/net/Url.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/sandbox/FaultPlan.h>
#include <tovra/sandbox/Sandbox.h>
#include <tovra/sandbox/SandboxConfig.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::AuthenticationManager;
using Tovra::Samples::AuthPopup;
using Tovra::Samples::TokenManager;

namespace {

// First base, so the sandbox outlives the engine and its keep-alive connections close first.
struct SandboxHolder {
    Tovra::Sandbox::Sandbox sandbox;
};

struct Counts {
    int successes = 0;
    std::vector<std::string> failures;
    int logouts = 0;
};

/// The sign-in against the sandbox's hosted login and token endpoint, the way a player goes
/// through it: the app opens the login page, the "browser" (an HTTP client here) fills in the
/// form, and the redirect comes back as a deep link.
class SignInSandboxTest : public SandboxHolder, public Tovra::Testing::EngineFixture {
protected:
    SignInSandboxTest() { RestartApp(); }

    void RestartApp()
    {
        counts = {};
        Settings settings;
        settings.Set("signin.app_client_id", provider->AppClientId());
        settings.Set("signin.cognito_domain", provider->BaseUrl());
        settings.Set("api.key", provider->ApiKey());
        settings.Set("api.root_url_test", provider->BaseUrl());
        Restart(std::move(settings));
    }

    AuthenticationManager& CreateManager()
    {
        auto& manager = engine().CreateGameObject("AuthenticationManager").AddComponent<AuthenticationManager>();
        manager.OnLoginSuccess.Subscribe([this] { ++counts.successes; });
        manager.OnLoginFailed.Subscribe([this](const std::string& message) { counts.failures.push_back(message); });
        manager.OnLogout.Subscribe([this] { ++counts.logouts; });
        return manager;
    }

    /// What the login page's form sends: its hidden fields as the page carries them, plus the
    /// player's input.
    static httplib::Params FormFor(const std::string& page, const std::string& email, const std::string& action)
    {
        auto unescape = [](std::string text) {
            for (auto [entity, plain] : std::vector<std::pair<std::string, std::string>>{
                     {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
                for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + plain.size()))
                    text.replace(at, entity.size(), plain);
            }
            return text;
        };
        httplib::Params form;
        static const std::regex hidden(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), hidden); it != std::sregex_iterator(); ++it)
            form.emplace(unescape((*it)[1]), unescape((*it)[2]));
        form.emplace("email", email);
        form.emplace("name", "Ana Lima");
        form.emplace("action", action);
        return form;
    }

    /// Opens the login page the app asked the browser for, submits it and returns the Location
    /// of the answer (the app link), "" on any other answer.
    std::string BrowseLogin(const std::string& email = "ana@example.com", const std::string& action = "sign-in", bool remembered = false)
    {
        auto urls = browser().Urls();
        EXPECT_FALSE(urls.empty());
        if (urls.empty()) return {};
        const std::string loginUrl = urls.back();
        EXPECT_TRUE(loginUrl.starts_with(provider->BaseUrl() + "/login?")) << "the sandbox's login page";
        httplib::Client client("127.0.0.1", provider->Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        client.set_url_encode(false); // the app escaped the URL already, as a browser takes it
        httplib::Headers cookies;
        if (!loginCookie.empty()) cookies.emplace("Cookie", loginCookie);
        auto page = client.Get(loginUrl.substr(provider->BaseUrl().size()), cookies);
        lastPageStatus = page ? page->status : 0;
        // The hosted login remembers this browser: it signs in at once, without its form.
        if (page && page->status == 303 && remembered) return page->get_header_value("Location");
        EXPECT_TRUE(page && page->status == 200) << (page ? page->body : httplib::to_string(page.error()));
        if (!page || page->status != 200) return {};
        EXPECT_NE(page->body.find("id=\"sign-in\""), std::string::npos);
        auto answer = client.Post("/login", cookies, FormFor(page->body, email, action));
        EXPECT_TRUE(answer && answer->status == 303);
        if (!answer || answer->status != 303) return {};
        if (std::string cookie = answer->get_header_value("Set-Cookie"); !cookie.empty()) loginCookie = cookie.substr(0, cookie.find(';'));
        // httplib's client percent-decodes header values as it reads them; the wire had the
        // sandbox's escaping (spaces as %20, nothing else it sends needs escaping), so put it back.
        // A "+" (the form-built error description's space) is no escape and comes through as sent.
        std::string location = answer->get_header_value("Location");
        for (std::size_t at = location.find(' '); at != std::string::npos; at = location.find(' ', at)) location.replace(at, 1, "%20");
        return location;
    }

    /// The whole sign-in; true once OnLoginSuccess was raised.
    bool SignIn(AuthenticationManager& manager)
    {
        int before = counts.successes;
        manager.OpenLoginUI();
        lastVerifier = Secure().GetString(AuthenticationManager::PKCE_CODE_VERIFIER_KEY);
        std::string appLink = BrowseLogin("ana@example.com", "sign-in", true);
        if (appLink.empty()) return false;
        engine().GetDeepLinks().Push(appLink);
        return PumpFramesUntil([&] { return counts.successes > before || !counts.failures.empty(); }) && counts.successes > before;
    }

    /// Steps frames until no request is in flight, without moving frame time.
    void Settle()
    {
        double delta = clock().Delta();
        clock().SetDelta(0);
        EXPECT_TRUE(PumpFramesUntil([&] { return engine().GetHttp().ActiveCount() == 0; }));
        clock().SetDelta(delta);
    }

    std::size_t TokenCalls() const
    {
        std::size_t count = 0;
        for (const auto& call : sandbox.Calls()) count += call.path == "/oauth2/token";
        return count;
    }
    std::size_t ApprovalCalls() const
    {
        std::size_t count = 0;
        for (const auto& call : sandbox.Calls()) count += call.path == "/sdk/custom_login/approve";
        return count;
    }

    /// Pushes a deep link and steps until its requests are answered.
    void Deliver(const std::string& url)
    {
        engine().GetDeepLinks().Push(url);
        Step();
        Settle();
        Step();
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string LinkUrl(const std::string& code) const { return "tovrademo://tovra/login?code=" + Url::Escape(code); }
    KeyValueStore& Secure() { return engine().GetSecureStorage(); }

    Counts counts;
    /// The sandbox the app's settings and the "browser" use (the fixture's unless a test says).
    Tovra::Sandbox::Sandbox* provider = &sandbox;
    /// The PKCE verifier of the latest SignIn, read before its exchange used it up.
    std::string lastVerifier;
    /// The hosted login's cookie this "browser" holds ("name=value"), as the form set it.
    std::string loginCookie;
    /// What the login page answered last.
    int lastPageStatus = 0;
};

TEST_F(SignInSandboxTest, PkceSignInRestoresAfterARestartAndSignsOut)
{
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    EXPECT_TRUE(manager.IsAuthenticated());
    auto user = manager.GetUserData();
    EXPECT_EQ(user->Email, "ana@example.com");
    EXPECT_EQ(user->Name, "Ana Lima");
    EXPECT_FALSE(user->UserId.empty());
    EXPECT_EQ(user->Attributes.at("iss").find("http"), 0u) << "a URL claim survives decoding";
    EXPECT_EQ(user->Attributes.at("cognito:username"), "ana@example.com");
    EXPECT_EQ(user->Attributes.at("email_verified"), "true");
    EXPECT_NEAR(manager.GetTokenTimeRemaining().TotalSeconds(), 3600, 1);

    RestartApp();
    auto& restored = CreateManager();
    Step();
    EXPECT_EQ(counts.successes, 1);
    EXPECT_TRUE(restored.IsAuthenticated());
    EXPECT_EQ(restored.GetUserData()->UserId, user->UserId);
    EXPECT_EQ(restored.GetUserData()->Attributes.at("iss"), user->Attributes.at("iss"));

    restored.Logout();
    EXPECT_EQ(counts.logouts, 1);
    RestartApp();
    auto& signedOut = CreateManager();
    Step(3);
    EXPECT_FALSE(signedOut.IsAuthenticated());
    EXPECT_EQ(counts.successes, 0);
}

TEST_F(SignInSandboxTest, CancelledLoginReportsTheDescription)
{
    auto& manager = CreateManager();
    manager.OpenLoginUI();
    std::string appLink = BrowseLogin("ana@example.com", "cancel");
    ASSERT_FALSE(appLink.empty());
    Deliver(appLink);
    ASSERT_EQ(counts.failures.size(), 1u) << appLink;
    EXPECT_EQ(counts.failures[0], "The user cancelled the sign-in") << appLink;
    EXPECT_FALSE(manager.IsAuthenticated());
}

TEST_F(SignInSandboxTest, RefreshNearExpiryRotatesTheRefreshTokenAndSurvivesARestart)
{
    sandbox.SetRefreshRotation(true);
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    std::string firstRefresh = Secure().GetString(TokenManager::KEY_REFRESH_TOKEN);
    std::string firstAccess = manager.GetAccessToken();

    wallClock().AdvanceSeconds(3600 - 250);
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2; }));
    std::string secondRefresh = Secure().GetString(TokenManager::KEY_REFRESH_TOKEN);
    EXPECT_NE(secondRefresh, firstRefresh) << "the rotated token is kept";
    EXPECT_NE(manager.GetAccessToken(), firstAccess);
    EXPECT_NEAR(manager.GetTokenTimeRemaining().TotalSeconds(), 3600, 1);

    // The next refresh must use the rotated token (the old one no longer works).
    ASSERT_TRUE(manager.ForceRefreshToken());
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 3; }));
    EXPECT_EQ(counts.logouts, 0);

    RestartApp();
    auto& restored = CreateManager();
    Step();
    EXPECT_TRUE(restored.IsAuthenticated());
    EXPECT_EQ(counts.successes, 1);
}

TEST_F(SignInSandboxTest, RefreshReplyWithoutIdTokenStillSavesTheSet)
{
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    std::string name = manager.GetUserData()->Name;
    Tovra::Sandbox::FaultPlan plan;
    plan.status = 200;
    plan.body = R"({"access_token":"refreshed-access-token","expires_in":7200,"token_type":"Bearer"})";
    plan.times = 1;
    sandbox.SetFault("/oauth2/token", plan);
    ASSERT_TRUE(manager.ForceRefreshToken());
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2; }));

    RestartApp();
    auto& restored = CreateManager();
    Step();
    EXPECT_TRUE(restored.IsAuthenticated());
    EXPECT_NEAR(restored.GetTokenTimeRemaining().TotalSeconds(), 7200, 1) << "the refreshed set was saved";
    EXPECT_EQ(restored.GetUserData()->Name, name);
    EXPECT_EQ(counts.successes, 1);
}

// Short-lived, rotating tokens as real providers issue them: one refresh at half the life, and
// no storm of refreshes after it.
TEST_F(SignInSandboxTest, AShortLivedRotatingTokenIsRefreshedOnceAtHalfItsLife)
{
    sandbox.SetRefreshRotation(true);
    sandbox.SetTokenLifetime(std::chrono::seconds(300));
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    sandbox.ClearCalls();
    wallClock().AdvanceSeconds(151);
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2; }));
    for (int i = 0; i < 30; ++i) Step(1, 0.1);
    Settle();
    auto calls = sandbox.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.path == "/oauth2/token"; }), 1)
        << "one refresh, not a storm";
    EXPECT_EQ(counts.successes, 2);
    EXPECT_NEAR(manager.GetTokenTimeRemaining().TotalSeconds(), 300, 1);
}

// A sign-out is final even with a refresh on its way, across a restart too.
TEST_F(SignInSandboxTest, ASignOutIsNotUndoneByARefreshInFlight)
{
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    ASSERT_TRUE(manager.ForceRefreshToken());
    manager.Logout();
    Settle();
    Step(3);
    EXPECT_FALSE(manager.IsAuthenticated());
    EXPECT_EQ(counts.successes, 1);
    RestartApp();
    auto& restarted = CreateManager();
    Step(3);
    EXPECT_FALSE(restarted.IsAuthenticated());
}

// A 200 from the token endpoint without an access token signs nobody in; a link that only
// names "tovra/login" on another site is no account link and sends no approval.
TEST_F(SignInSandboxTest, ANoTokenReplyAndAForeignLinkSignNobodyIn)
{
    Tovra::Sandbox::FaultPlan noToken;
    noToken.body = R"({"id_token":"x.y.z","token_type":"Bearer","expires_in":300})";
    noToken.times = 1;
    sandbox.SetFault("/oauth2/token", noToken);
    auto& manager = CreateManager();
    EXPECT_FALSE(SignIn(manager));
    EXPECT_FALSE(manager.IsAuthenticated());
    ASSERT_FALSE(counts.failures.empty());
    EXPECT_EQ(counts.failures.back(), "Token processing error: the reply carries no access_token");

    counts.failures.clear();
    ASSERT_TRUE(SignIn(manager));
    sandbox.ClearCalls();
    Deliver("https://evil.example/tovra/login?code=" + sandbox.IssueLinkCode());
    Settle();
    for (const auto& call : sandbox.Calls()) EXPECT_NE(call.path, "/sdk/custom_login/approve") << "an approval was sent";
    EXPECT_TRUE(manager.IsAuthenticated()) << "the sign-in is kept";
}

TEST_F(SignInSandboxTest, RevokedRefreshTokenSignsOut)
{
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    sandbox.RevokeRefreshTokens();
    ASSERT_TRUE(manager.ForceRefreshToken());
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.logouts == 1; }));
    EXPECT_FALSE(manager.IsAuthenticated());
    EXPECT_FALSE(Secure().HasKey(TokenManager::KEY_ACCESS_TOKEN));
}

TEST_F(SignInSandboxTest, ServerErrorsAreRetriedWithBackOff)
{
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    Tovra::Sandbox::FaultPlan plan;
    plan.status = 500;
    plan.times = 3;
    sandbox.SetFault("/oauth2/token", plan);
    wallClock().AdvanceSeconds(3600 - 250); // due, and valid for the whole test

    std::vector<double> attempts;
    std::size_t calls = TokenCalls();
    const double dt = 0.1;
    while (counts.successes < 2 && engine().Time().time < 60) {
        Step(1, dt);
        Settle();
        if (TokenCalls() > calls) {
            calls = TokenCalls();
            attempts.push_back(engine().Time().time);
        }
    }
    ASSERT_EQ(attempts.size(), 4u) << "three failures, then the success";
    for (std::size_t i = 0; i < 3; ++i) {
        double wait = 1 << i;
        EXPECT_GE(attempts[i + 1] - attempts[i], wait - 1e-9);
        EXPECT_LT(attempts[i + 1] - attempts[i], wait + dt + 1e-9);
    }
    EXPECT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(counts.logouts, 0);
}

// A stored sign-in due for refresh and a launch link that signs someone else in: the new
// identity wins whole (its tokens, its profile, its refresh token), nothing of the old one mixes in.
TEST_F(SignInSandboxTest, ADueStoredSignInAndALaunchRedirectGiveTheNewIdentityWhole)
{
    auto& first = CreateManager();
    ASSERT_TRUE(SignIn(first)); // ana
    first.OpenLoginUI();
    loginCookie.clear(); // bob signs in on a browser of his own
    std::string bobLink = BrowseLogin("bob@example.com");
    ASSERT_FALSE(bobLink.empty());
    RestartApp();
    wallClock().AdvanceSeconds(3600 - 200); // ana's stored token is due for refresh
    engine().GetDeepLinks().SetLaunchUrl(bobLink);
    auto& manager = CreateManager();
    Settle();
    Step(5);
    Settle();
    ASSERT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(manager.GetUserData()->Email, "bob@example.com");
    auto calls = sandbox.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const auto& call) {
                                return call.path == "/oauth2/token" && call.body.find("grant_type=refresh_token") != std::string::npos;
                            }),
              0)
        << "ana's sign-in was not refreshed meanwhile";
    // The refresh token held is bob's: a refresh keeps bob signed in.
    ASSERT_TRUE(manager.ForceRefreshToken());
    Settle();
    Step(2);
    EXPECT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(manager.GetUserData()->Email, "bob@example.com");
}

TEST_F(SignInSandboxTest, StoredSignInWithExpiredAccessTokenIsRefreshedAtStartUp)
{
    for (bool revoked : {false, true}) {
        RestartApp();
        auto& first = CreateManager();
        ASSERT_TRUE(SignIn(first));
        RestartApp();
        wallClock().AdvanceSeconds(2 * 3600); // the app stayed closed past the expiry
        if (revoked) sandbox.RevokeRefreshTokens();
        auto& manager = CreateManager();
        EXPECT_FALSE(manager.IsAuthenticated());
        Settle();
        Step(5);
        EXPECT_EQ(counts.successes, revoked ? 0 : 1) << revoked;
        EXPECT_EQ(counts.logouts, revoked ? 1 : 0) << revoked;
        EXPECT_EQ(manager.IsAuthenticated(), !revoked);
        if (!revoked) {
            EXPECT_EQ(manager.GetUserData()->Email, "ana@example.com");
        }
        manager.Logout();
    }
}

TEST_F(SignInSandboxTest, AccountLinkOutcomes)
{
    // A link that starts the app is handled before the stored sign-in is restored.
    auto& first = CreateManager();
    ASSERT_TRUE(SignIn(first));
    std::string code = sandbox.IssueLinkCode();
    RestartApp();
    engine().GetDeepLinks().SetLaunchUrl(LinkUrl(code));
    auto& manager = CreateManager();
    Settle();
    Step();
    EXPECT_TRUE(manager.IsAuthenticated());
    auto popups = engine().FindObjectsOfType<AuthPopup>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->title, "Authentication Required");
    EXPECT_EQ(ApprovalCalls(), 0u);

    // Signed in now: the same code is approved once.
    Step(200); // the first popup goes
    Deliver(LinkUrl(code));
    ASSERT_EQ(ApprovalCalls(), 1u);
    popups = engine().FindObjectsOfType<AuthPopup>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->title, "Account Linked");
    EXPECT_NE(engine().Find("ConfettiSystem"), nullptr);
    EXPECT_EQ(counts.successes, 2) << "the restore, then the link";

    // A used code is refused by the backend.
    Step(400);
    Deliver(LinkUrl(code));
    popups = engine().FindObjectsOfType<AuthPopup>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->title, "Login Failed");
    ASSERT_EQ(counts.failures.size(), 1u);
    EXPECT_TRUE(counts.failures[0].starts_with("Tovra login failed: HTTP/1.1 400")) << counts.failures[0];
}

TEST_F(SignInSandboxTest, SecretsStayOutOfTheLogAndOffTheDiskInTheClear)
{
    sandbox.SetRefreshRotation(true);
    LogCapture log;
    std::vector<std::string> secrets = {sandbox.ApiKey()};
    auto keep = [&](const std::string& secret) {
        if (!secret.empty()) secrets.push_back(secret);
    };

    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    keep(lastVerifier);
    keep(manager.GetAccessToken());
    keep(Secure().GetString(TokenManager::KEY_ID_TOKEN));
    keep(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN));

    // Files on disk, while signed in.
    std::string secureFile = ReadFile(engine().GetStoragePaths().secureFile);
    std::string preferencesFile = ReadFile(engine().GetStoragePaths().preferencesFile);
    ASSERT_FALSE(secureFile.empty());
    for (const auto& secret : secrets) {
        EXPECT_EQ(secureFile.find(secret), std::string::npos) << "a secret in the clear in the secure file";
        EXPECT_EQ(preferencesFile.find(secret), std::string::npos) << "a secret in the preferences";
    }

    ASSERT_TRUE(manager.ForceRefreshToken());
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2; }));
    keep(manager.GetAccessToken());
    keep(Secure().GetString(TokenManager::KEY_ID_TOKEN));
    keep(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN));
    secureFile = ReadFile(engine().GetStoragePaths().secureFile);

    std::string code = sandbox.IssueLinkCode();
    keep(code);
    Deliver(LinkUrl(code));
    EXPECT_EQ(ApprovalCalls(), 1u);
    sandbox.RevokeRefreshTokens();
    ASSERT_TRUE(manager.ForceRefreshToken());
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.logouts == 1; }));

    ASSERT_GE(secrets.size(), 9u);
    for (const auto& secret : secrets) {
        EXPECT_FALSE(log.Contains(secret)) << "a secret reached the log";
        EXPECT_EQ(secureFile.find(secret), std::string::npos) << "a secret in the clear in the secure file";
    }
}

} // namespace

namespace {

std::size_t CountGrants(const std::vector<Tovra::Sandbox::RecordedCall>& calls, const std::string& grant)
{
    return std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
        return call.path == "/oauth2/token" && call.body.find("grant_type=" + grant) != std::string::npos;
    });
}

} // namespace

// The same redirect delivered again (a second click on an old link, a browser reopening its
// last page) exchanges nothing: the provider would take a reused code for an attack.
TEST_F(SignInSandboxTest, TheSameRedirectTwiceIsExchangedOnce)
{
    sandbox.SetRefreshRotation(true);
    auto& manager = CreateManager();
    manager.OpenLoginUI();
    std::string appLink = BrowseLogin();
    ASSERT_FALSE(appLink.empty());
    Deliver(appLink);
    ASSERT_TRUE(manager.IsAuthenticated());
    EXPECT_FALSE(Secure().HasKey(AuthenticationManager::PKCE_CODE_VERIFIER_KEY)) << "the verifier went with its exchange";
    std::string refreshToken = Secure().GetString(TokenManager::KEY_REFRESH_TOKEN);

    Deliver(appLink);
    EXPECT_EQ(CountGrants(sandbox.Calls(), "authorization_code"), 1u);
    EXPECT_EQ(counts.failures, std::vector<std::string>{"Code verifier not found"});
    EXPECT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), refreshToken) << "the held sign-in is untouched";
    ASSERT_TRUE(manager.ForceRefreshToken());
    ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2 || counts.logouts > 0; }));
    EXPECT_EQ(counts.logouts, 0);
}

// A code link that arrives while a refresh is on its way leaves that refresh's rotated tokens
// in place, whether no exchange starts (no verifier) or one starts and is refused.
TEST_F(SignInSandboxTest, ACodeLinkDuringARefreshKeepsTheRefreshedTokens)
{
    sandbox.SetRefreshRotation(true);
    for (bool loginOpened : {false, true}) {
        SCOPED_TRACE(loginOpened ? "a refused exchange" : "no verifier");
        RestartApp();
        auto& manager = CreateManager();
        ASSERT_TRUE(SignIn(manager));
        if (loginOpened) manager.OpenLoginUI();
        std::string before = Secure().GetString(TokenManager::KEY_REFRESH_TOKEN);
        sandbox.ClearCalls();
        Tovra::Sandbox::FaultPlan slow;
        slow.delay = std::chrono::milliseconds(1500);
        slow.times = 1;
        sandbox.SetFault("/oauth2/token", slow);
        ASSERT_TRUE(manager.ForceRefreshToken());
        Step();
        ASSERT_TRUE(sandbox.WaitForArrivals(1, std::chrono::seconds(5))) << "the refresh is on its way";

        engine().GetDeepLinks().Push("tovrademo://callback?code=not-a-code-of-this-login");
        ASSERT_TRUE(PumpFramesUntil([&] { return !counts.failures.empty(); }));
        EXPECT_EQ(engine().GetHttp().ActiveCount(), 1u) << "the refresh was still on its way";
        EXPECT_TRUE(counts.failures[0].starts_with(loginOpened ? "Token exchange failed: " : "Code verifier not found"))
            << counts.failures[0];
        ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2; }));
        EXPECT_NE(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), before) << "the rotated token was kept";

        ASSERT_TRUE(manager.ForceRefreshToken());
        ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 3 || counts.logouts > 0; }));
        EXPECT_EQ(counts.logouts, 0) << "the next refresh was accepted";
        EXPECT_EQ(CountGrants(sandbox.Calls(), "refresh_token"), 2u);
        manager.Logout();
    }
}

// libcurl sends a request again by itself when the reused connection it went out on turns out
// dead before any answer. A refresh the provider already rotated on would then be refused: a
// token request goes out once, and a lost answer is the app's to retry.
TEST_F(SignInSandboxTest, ATokenRequestIsNeverSentTwiceByTheTransport)
{
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    Deliver(LinkUrl(sandbox.IssueLinkCode())); // leaves a warm connection to the same host
    ASSERT_EQ(ApprovalCalls(), 1u);
    Tovra::Sandbox::FaultPlan drop;
    drop.dropConnection = true;
    drop.times = 1;
    sandbox.SetFault("/oauth2/token", drop);
    sandbox.ClearCalls();

    ASSERT_TRUE(manager.ForceRefreshToken());
    Step();
    Settle();
    EXPECT_TRUE(sandbox.WaitForArrivals(1, std::chrono::seconds(0)));
    EXPECT_FALSE(sandbox.WaitForArrivals(2, std::chrono::seconds(0))) << "the refresh went out twice";
    EXPECT_TRUE(manager.IsAuthenticated()) << "a lost answer is no refusal";
    EXPECT_EQ(counts.logouts, 0);
}

// The hosted login remembers the browser's sign-in and signs the next login in without asking;
// after a sign-out the app asks it to ask again, and it does.
TEST_F(SignInSandboxTest, ALoginAfterASignOutAsksForTheCredentialsAgain)
{
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    ASSERT_FALSE(loginCookie.empty());

    manager.OpenLoginUI();
    std::string silent = BrowseLogin("ana@example.com", "sign-in", true);
    EXPECT_EQ(lastPageStatus, 303) << "a remembered browser is signed in without the form";
    Deliver(silent);
    EXPECT_EQ(counts.successes, 2);
    EXPECT_EQ(manager.GetUserData()->Email, "ana@example.com");

    manager.Logout();
    manager.OpenLoginUI();
    EXPECT_TRUE(browser().Urls().back().ends_with("&prompt=login"));
    std::string asked = BrowseLogin("bob@example.com", "sign-in", true);
    EXPECT_EQ(lastPageStatus, 200) << "the form again, though the browser is remembered";
    Deliver(asked);
    ASSERT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(manager.GetUserData()->Email, "bob@example.com") << "the next person's account, not the last one's";
}

// The scope setting is what the login asks for, and what the tokens it gets say.
TEST_F(SignInSandboxTest, TheScopeSettingGoesOnTheWire)
{
    Settings settings;
    settings.Set("signin.app_client_id", sandbox.AppClientId());
    settings.Set("signin.cognito_domain", sandbox.BaseUrl());
    settings.Set("signin.scope", "openid email offline_access");
    Restart(std::move(settings));
    auto& manager = CreateManager();
    ASSERT_TRUE(SignIn(manager));
    EXPECT_NE(browser().Urls().back().find("&scope=openid+email+offline_access&"), std::string::npos);
    std::string access = manager.GetAccessToken();
    auto payload = Crypto::Base64UrlDecode(access.substr(access.find('.') + 1, access.rfind('.') - access.find('.') - 1));
    EXPECT_EQ(nlohmann::json::parse(payload.begin(), payload.end()).at("scope"), "openid email offline_access");
}

// The demo's sandbox keeps what a sign-in depends on in a state folder: restarted on it (a new
// port, new keys for everything else), it takes the restored player's refresh token, and its
// files hold no token in the clear. Without the folder the first refresh signs the player out.
TEST_F(SignInSandboxTest, ASandboxRestartedOnItsStateFolderKeepsThePlayerSignedIn)
{
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "state kept" : "nothing kept");
        Tovra::Testing::TempDir folder;
        Tovra::Sandbox::SandboxConfig config;
        if (kept) config.stateDirectory = folder.Path() / "sandbox";
        config.handlerThreads = 4;
        auto first = std::make_unique<Tovra::Sandbox::Sandbox>(config);
        first->SetRefreshRotation(true);
        provider = first.get();
        loginCookie.clear();
        RestartApp();
        auto& manager = CreateManager();
        ASSERT_TRUE(SignIn(manager));
        ASSERT_TRUE(manager.ForceRefreshToken()); // a rotation is kept too
        ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2; }));
        std::string refreshToken = Secure().GetString(TokenManager::KEY_REFRESH_TOKEN);
        if (kept) {
            for (const char* name : {"signing-key", "refresh-grants.json"}) {
                auto file = config.stateDirectory / name;
                ASSERT_TRUE(std::filesystem::exists(file)) << name;
                EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << name;
                EXPECT_EQ(ReadFile(file).find(refreshToken), std::string::npos) << "a refresh token in the clear in " << name;
            }
        }

        RestartApp(); // the app stops first: its connections go before the sandbox
        first.reset();
        auto second = std::make_unique<Tovra::Sandbox::Sandbox>(config);
        second->SetRefreshRotation(true);
        provider = second.get();
        RestartApp();
        auto& restored = CreateManager();
        Step();
        ASSERT_TRUE(restored.IsAuthenticated());
        ASSERT_TRUE(restored.ForceRefreshToken());
        ASSERT_TRUE(PumpFramesUntil([&] { return counts.successes == 2 || counts.logouts > 0; }));
        EXPECT_EQ(counts.logouts, kept ? 0 : 1);
        EXPECT_EQ(restored.IsAuthenticated(), kept);

        restored.Logout(); // the next case starts from an empty store
        provider = &sandbox;
        RestartApp();
        second.reset();
    }
}
