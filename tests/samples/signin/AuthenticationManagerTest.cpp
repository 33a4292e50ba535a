/*
 * Runs the sign-in manager through its whole life: login URL, redirect, token exchange, restore,
 * refresh and sign-out. The fixture supplies a test server, a recorded browser and stores that
 * outlive RestartApp, as does the server's request record, so what one part of a test leaves
 * behind reaches the next. Token replies are queued before the link, frame or call that makes the
 * manager ask for them. Two clocks matter: token expiry follows the wall clock, which tests
 * advance by hand, while the waits between failed refreshes follow engine time.
 */
#include "samples/signin/JwtText.h"
#include "samples/signin/SignInFixture.h"
#include "support/ClosedPort.h"

#include "signin/AuthPopup.h"
#include "signin/TokenManager.h"
#include "signin/UserDataManager.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/net/Url.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/engine/platform/SpawnUrlOpener.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::AuthenticationManager;
using Tovra::Samples::AuthPopup;
using Tovra::Samples::TokenManager;
using Tovra::Testing::MakeJwt;

namespace {

// This token carries an expiry of its own, so a test that moves the clock far ahead needs the
// other token for a new sign-in.
const std::string ID_TOKEN = MakeJwt(R"({"sub":"user-1","email":"ana@example.com","name":"Ana Lima","exp":1767272400})");
// Same user and email under another name, so a changed Name shows that the user record was
// replaced. Its payload sets no expiry.
const std::string ID_TOKEN_2 = MakeJwt(R"({"sub":"user-1","email":"ana@example.com","name":"Ana Renamed"})");

class AuthenticationManagerTest : public Tovra::Testing::SignInFixture {
protected:
    KeyValueStore& Secure() { return engine().GetSecureStorage(); }
    // The verifier is new for each attempt and cannot be predicted, so tests read back what
    // OpenLoginUI stored.
    std::string StoredVerifier() { return Secure().GetString(AuthenticationManager::PKCE_CODE_VERIFIER_KEY); }
    std::vector<AuthPopup*> Popups() { return engine().FindObjectsOfType<AuthPopup>(); }

    // A signed-in manager whose token exchange answered access-1 / ID_TOKEN / refresh-1.
    AuthenticationManager& SignedIn(int expiresIn = 3600)
    {
        auto& manager = CreateManager();
        AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1", expiresIn));
        SignIn(manager);
        EXPECT_EQ(events.successes, 1);
        return manager;
    }
};

// Without a browser there is no sign-in: the player's screen hears it as a failed login, and
// the login URL (it carries the challenge) stays out of the log.
TEST_F(AuthenticationManagerTest, ABrowserThatCannotStartIsAFailedLogin)
{
    Tovra::Testing::TestEngineParts parts;
    // The second engine gets a data directory of its own, which keeps its stores apart from those
    // of the fixture's engine.
    auto options = Tovra::Testing::MakeTestEngineOptions(dataDirectory() / "no-browser", parts, SignInSettings());
    options.urlOpener = std::make_unique<SpawnUrlOpener>(std::vector<std::string>{"tovra-no-such-browser"});
    Engine noBrowser(std::move(options)); // the current engine while it lives
    auto& manager = noBrowser.CreateGameObject("AuthenticationManager").AddComponent<AuthenticationManager>();
    std::vector<std::string> failures;
    // This manager is not made by CreateManager, so the test subscribes to its failures itself.
    manager.OnLoginFailed.Subscribe([&](const std::string& message) { failures.push_back(message); });
    LogCapture log;
    manager.OpenLoginUI();
    // The same reason has to reach both the log and the event, each behind its own prefix.
    const std::string reason = "Cannot open the browser: 'tovra-no-such-browser' could not be started (No such file or directory)";
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"[Auth] Could not open the login page: " + reason});
    EXPECT_EQ(failures, std::vector<std::string>{"Could not open the login page: " + reason});
    EXPECT_FALSE(log.Contains("code_challenge"));
}

TEST_F(AuthenticationManagerTest, LoginUrlCarriesTheChallengeOfTheStoredVerifier)
{
    auto& manager = CreateManager();
    manager.OpenLoginUI();
    manager.OpenLoginUI();

    auto urls = browser().Urls();
    ASSERT_EQ(urls.size(), 2u);
    const std::string alphabet = AuthenticationManager::CODE_VERIFIER_ALPHABET;
    // The second attempt has overwritten the first one's verifier, so the stored value belongs to
    // urls[1] and is compared with that URL alone.
    std::string verifier = StoredVerifier();
    ASSERT_EQ(verifier.size(), 64u);
    EXPECT_EQ(verifier.find_first_not_of(alphabet), std::string::npos);
    auto digest = Crypto::Sha256(verifier);
    std::string challenge = Crypto::Base64UrlEncode(digest);
    // SHA-256 gives 32 bytes, which is 256 bits; at 6 bits a character that takes 43 characters of
    // base64url without padding.
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(urls[1],
              server.Url("/login?client_id=") + CLIENT_ID
                  + "&response_type=code&scope=email+openid+phone&redirect_uri=tovrademo%3A%2F%2Fcallback"
                    "&code_challenge="
                  + challenge + "&code_challenge_method=S256");
    EXPECT_NE(urls[0], urls[1]) << "every attempt makes a new pair";
}

// The scope setting goes on the wire form-encoded in its place; after a sign-out, and only
// then, the login asks the provider to ask for the credentials again, across a restart too.
TEST_F(AuthenticationManagerTest, TheLoginUrlCarriesTheScopeSettingAndAsksAgainAfterASignOut)
{
    // The blanks at both ends go and the double blank becomes one separator. Each separator is
    // sent as "+" and the colon as "%3A", which gives openid+offline_access+email%3Aread.
    RestartApp({{"signin.scope", " openid  offline_access email:read "}});
    auto& manager = SignedIn();
    std::string url = browser().Urls().back();
    EXPECT_NE(url.find("&response_type=code&scope=openid+offline_access+email%3Aread&redirect_uri="), std::string::npos) << url;
    EXPECT_TRUE(url.ends_with("&code_challenge_method=S256")) << "a first login asks nothing special";

    manager.Logout();
    manager.OpenLoginUI();
    EXPECT_TRUE(browser().Urls().back().ends_with("&code_challenge_method=S256&prompt=login"));
    // A restart without arguments drops the scope override, so the default scope is expected
    // again, while the mark left by the sign-out is read back from storage.
    RestartApp();
    auto& restarted = CreateManager();
    restarted.OpenLoginUI();
    EXPECT_NE(browser().Urls().back().find("&scope=email+openid+phone&"), std::string::npos);
    EXPECT_TRUE(browser().Urls().back().ends_with("&prompt=login")) << "the sign-out outlives a restart";
    AnswerToken(200, TokenReply("access-2", ID_TOKEN, "refresh-2"));
    // This redirect uses the verifier that the restarted manager's OpenLoginUI stored just before.
    // Completing the exchange is what removes the prompt from the next login URL.
    engine().GetDeepLinks().Push("tovrademo://callback?code=code-2");
    Step();
    Settle();
    ASSERT_TRUE(restarted.IsAuthenticated());
    restarted.OpenLoginUI();
    EXPECT_TRUE(browser().Urls().back().ends_with("&code_challenge_method=S256")) << "signed in again: no prompt";
}

// An ID token whose audience, expiry or (when a setting names one) issuer is wrong fails the
// exchange or the refresh with a message naming the claim; the held sign-in stays as it was.
TEST_F(AuthenticationManagerTest, IdTokensWithAWrongClaimAreRefused)
{
    const std::string client = CLIENT_ID;
    struct Case {
        const char* name;
        std::string payload;
        std::string issuerSetting;
        std::string problem; // "" passes
    };
    // The audience may be a single string or a list that contains the client id. A missing
    // audience is refused like a wrong one, while the issuer is compared only when the setting is
    // not empty.
    const std::vector<Case> cases = {
        {"wrong audience", R"({"sub":"u","aud":"another-app","exp":4102444800})", "", "the ID token's aud claim does not name this app client"},
        {"audience list", R"({"sub":"u","aud":["x",")" + client + R"("],"exp":4102444800})", "", ""},
        {"no audience", R"({"sub":"u","exp":4102444800})", "", "the ID token's aud claim does not name this app client"},
        {"past expiry", R"({"sub":"u","aud":")" + client + R"(","exp":1767268799})", "", "the ID token's exp claim has passed"},
        {"wrong issuer", R"({"sub":"u","aud":")" + client + R"(","exp":4102444800,"iss":"https://other"})", "https://issuer.example",
         "the ID token's iss claim is not the expected issuer"},
        {"right issuer", R"({"sub":"u","aud":")" + client + R"(","exp":4102444800,"iss":"https://issuer.example"})", "https://issuer.example", ""},
        {"any issuer unset", R"({"sub":"u","aud":")" + client + R"(","exp":4102444800,"iss":"https://other"})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string token = MakeJwt(c.payload);
        RestartApp({{"signin.issuer", c.issuerSetting}});
        auto& manager = CreateManager();
        LogCapture log;
        manager.OpenLoginUI();
        // The reply is written out by hand so that the token arrives with exactly the claims of
        // the case. TokenReply would not do: ID_TOKEN names no audience and is accepted through
        // it, while here a missing audience has to fail.
        AnswerToken(200, R"({"access_token":"access-1","refresh_token":"refresh-1","expires_in":3600,"id_token":")" + token + "\"}");
        engine().GetDeepLinks().Push("tovrademo://callback?code=code-1");
        Step();
        Settle();
        EXPECT_EQ(manager.IsAuthenticated(), c.problem.empty());
        if (!c.problem.empty()) {
            EXPECT_EQ(events.failures, std::vector<std::string>{"Token processing error: " + c.problem});
            EXPECT_FALSE(Secure().HasKey(TokenManager::KEY_ACCESS_TOKEN));
            // A refused exchange leaves no sign-in whose refresh could be tried, so the second
            // half is for the accepted tokens.
            continue;
        }
        // The same claims on a refresh: a bad ID token there keeps the held tokens.
        std::string bad = MakeJwt(R"({"sub":"u","aud":"another-app","exp":4102444800})");
        // The reply also offers a new access token. Refusing its ID token has to discard the whole
        // reply, so access-1 stays in use and access-2 is not taken over.
        AnswerToken(200, R"({"access_token":"access-2","expires_in":3600,"id_token":")" + bad + "\"}");
        ASSERT_TRUE(manager.ForceRefreshToken());
        Settle();
        EXPECT_EQ(manager.GetAccessToken(), "access-1");
        EXPECT_TRUE(log.Contains("[Auth] Error processing refresh response: the ID token's aud claim does not name this app client"));
        // The stores outlive the restart at the top of the loop; without this sign-out the next
        // case would begin signed in.
        manager.Logout();
    }
}

TEST_F(AuthenticationManagerTest, RedirectSchemeWithoutSeparatorIsFixedOnce)
{
    struct Case {
        std::string configured;
        std::string fixed;
    };
    for (const Case& c : std::vector<Case>{{"tovrademo", "tovrademo://"},
                                           {"tovrademo:", "tovrademo://"},
                                           {"tovrademo:/", "tovrademo:/://"},
                                           {"tovrademo://", "tovrademo://"}}) {
        RestartApp({{"signin.redirect_scheme", c.configured}});
        LogCapture log;
        auto& manager = CreateManager();
        EXPECT_EQ(manager.redirectScheme, c.fixed);
        auto warnings = log.Lines(LogLevel::Warning);
        // The warning quotes the setting as it was configured, not the completed scheme, and a
        // scheme that already ends in "://" passes without one.
        if (c.configured == c.fixed) EXPECT_TRUE(warnings.empty());
        else EXPECT_EQ(warnings, std::vector<std::string>{"[Auth] Fixing redirect scheme format: " + c.configured});
    }
    RestartApp({{"signin.redirect_scheme", "tovrademo"}});
    auto& manager = CreateManager();
    manager.OpenLoginUI();
    EXPECT_NE(browser().Urls().back().find("&redirect_uri=tovrademo%3A%2F%2Fcallback&"), std::string::npos);
}

TEST_F(AuthenticationManagerTest, DomainWithoutSchemeGetsHttps)
{
    RestartApp({{"signin.cognito_domain", "login.example.com"}});
    CreateManager().OpenLoginUI();
    EXPECT_TRUE(browser().Urls().back().starts_with("https://login.example.com/login?client_id="));
}

TEST_F(AuthenticationManagerTest, SecondManagerDestroysItself)
{
    auto& first = CreateManager();
    auto& secondObject = engine().CreateGameObject("Later");
    secondObject.AddComponent<AuthenticationManager>();
    // No frame is stepped before this check: the duplicate takes its whole game object with it
    // while the component is being added, and the first manager stays the instance.
    EXPECT_TRUE(secondObject.IsDestroyed());
    EXPECT_EQ(AuthenticationManager::Instance(), &first);
    EXPECT_TRUE(first.GetGameObject().KeptAcrossLoads());
}

TEST_F(AuthenticationManagerTest, RedirectCodeIsExchangedWithTheStoredVerifier)
{
    auto& manager = CreateManager();
    manager.OpenLoginUI();
    std::string verifier = StoredVerifier();
    AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1"));
    // A code holding "=" keeps it; the value is unescaped, then escaped again by the form. A
    // broken escape in another parameter costs only that parameter's decoding.
    engine().GetDeepLinks().Push("tovrademo://callback?code=ab%2Bc==&state=x=y%");
    Step();
    Settle();

    ASSERT_EQ(TokenForms().size(), 1u);
    // The parameter is split at its first "=", so "ab%2Bc==" keeps its ending and decodes to
    // "ab+c==". The form then escapes it as "ab%2Bc%3D%3D". The verifier must be the one stored
    // when the login page was opened.
    EXPECT_EQ(TokenForms()[0],
              std::string("grant_type=authorization_code&client_id=") + CLIENT_ID
                  + "&code=ab%2Bc%3D%3D&redirect_uri=tovrademo%3A%2F%2Fcallback&code_verifier=" + verifier);
    EXPECT_EQ(events.successes, 1);
    EXPECT_TRUE(events.failures.empty());
    EXPECT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(manager.GetAccessToken(), "access-1");
    // The wall clock moves when a test advances it, so the full lifetime is still there after the
    // exchange.
    EXPECT_NEAR(manager.GetTokenTimeRemaining().TotalSeconds(), 3600, 1e-6);
    EXPECT_EQ(manager.GetUserData()->UserId, "user-1");
    EXPECT_EQ(manager.GetUserData()->Name, "Ana Lima");
    // Tokens go to secure storage, while the user record goes to the plain preferences.
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), "refresh-1");
    EXPECT_EQ(engine().GetPreferences().GetString("AUTH_USER_EMAIL"), "ana@example.com");
}

// A login redirect whose query merely mentions "tovra/login" is still a login redirect, and a
// broken escape in the middle of its code costs only itself.
TEST_F(AuthenticationManagerTest, ARedirectMentioningTheLinkPathAndABrokenEscapeStillSignIn)
{
    auto& manager = CreateManager();
    manager.OpenLoginUI();
    std::string verifier = StoredVerifier();
    AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1"));
    engine().GetDeepLinks().Push("tovrademo://callback?code=ab%2Fcd%zz%41&next=tovra/login");
    Step();
    Settle();
    ASSERT_EQ(TokenForms().size(), 1u);
    // "%2F" and "%41" decode, while "%zz" stays as written: the code becomes "ab/cd%zzA". Escaped
    // again for the form, its bare "%" turns into "%25", hence "ab%2Fcd%25zzA".
    EXPECT_NE(TokenForms()[0].find("&code=ab%2Fcd%25zzA&"), std::string::npos) << TokenForms()[0];
    EXPECT_TRUE(manager.IsAuthenticated());
}

// A 200 that carries no access token signs nobody in: the exchange fails, a refresh backs off.
TEST_F(AuthenticationManagerTest, AReplyWithoutAnAccessTokenIsAFailure)
{
    auto& manager = CreateManager();
    AnswerToken(200, TokenReply("", ID_TOKEN, "refresh-1"));
    LogCapture log;
    SignIn(manager);
    EXPECT_FALSE(manager.IsAuthenticated());
    EXPECT_EQ(events.successes, 0);
    EXPECT_EQ(events.failures, std::vector<std::string>{"Token processing error: the reply carries no access_token"});

    AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1"));
    SignIn(manager);
    ASSERT_TRUE(manager.IsAuthenticated());
    // The lifetime in this reply looks fine and only the access token is empty, so the refusal
    // cannot come from the expiry.
    AnswerToken(200, TokenReply("", "", "", 3600));
    ASSERT_TRUE(manager.ForceRefreshToken());
    Settle();
    EXPECT_EQ(manager.GetAccessToken(), "access-1") << "the held token stays";
    EXPECT_EQ(events.successes, 1);
    EXPECT_TRUE(log.Contains("[Auth] Error processing refresh response: the reply carries no access_token"));
}

// Short-lived tokens are refreshed once, at half their life, and not again at once.
TEST_F(AuthenticationManagerTest, AShortLivedTokenIsRefreshedAtHalfItsLife)
{
    // Half of 300 s is 150 s. At 149 s nothing may be sent; 2 s later, at 151 s, the refresh is
    // due.
    SignedIn(300);
    AnswerToken(200, TokenReply("access-2", "", "", 300));
    // This spare reply is there for a second refresh that must not happen; the count of token
    // forms at the end shows that it was not asked for.
    AnswerToken(200, TokenReply("access-3", "", "", 300));
    wallClock().AdvanceSeconds(149);
    EXPECT_FALSE(StepAndSettle(0.1)) << "not due before half its life";
    wallClock().AdvanceSeconds(2);
    EXPECT_TRUE(StepAndSettle(0.1));
    EXPECT_EQ(events.successes, 2);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(StepAndSettle(0.1)) << "a fresh token is not due again";
    EXPECT_EQ(TokenForms().size(), 2u) << "the exchange and one refresh";
}

// A token that expires while the app runs is refreshed, not left signed out.
TEST_F(AuthenticationManagerTest, ATokenThatExpiredWhileRunningIsRefreshed)
{
    auto& manager = SignedIn(3600);
    wallClock().AdvanceSeconds(4000);
    // Being authenticated depends on the expiry, so it turns false at once, but the refresh token
    // is still held and the next frame can use it.
    EXPECT_FALSE(manager.IsAuthenticated());
    AnswerToken(200, TokenReply("access-2", "", "", 3600));
    EXPECT_TRUE(StepAndSettle(0.1));
    EXPECT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(manager.GetAccessToken(), "access-2");
    EXPECT_EQ(events.successes, 2);
}

// A sign-out is final: the reply to a refresh started before it changes nothing, in memory or on
// disk, so the next start is signed out too.
TEST_F(AuthenticationManagerTest, AReplyInFlightCannotUndoASignOut)
{
    auto& manager = SignedIn(3600);
    AnswerToken(200, TokenReply("access-2", ID_TOKEN, "refresh-2", 3600));
    LogCapture log;
    ASSERT_TRUE(manager.ForceRefreshToken());
    // The sign-out has to come between the start of the refresh and Settle, while the reply is
    // still on its way.
    manager.Logout();
    Settle();
    Step(2);
    EXPECT_FALSE(manager.IsAuthenticated());
    EXPECT_EQ(events.successes, 1) << "the sign-in only";
    EXPECT_TRUE(log.Contains("[Auth] Dropped a token reply: a newer sign-in or a sign-out came after its request"));
    // The restart checks the disk as well: had the late reply been saved, the new manager would
    // restore it and be signed in.
    RestartApp();
    auto& restarted = CreateManager();
    Step(2);
    EXPECT_FALSE(restarted.IsAuthenticated());
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), "");
}

TEST_F(AuthenticationManagerTest, RedirectsThatCannotSignInSayWhy)
{
    struct Case {
        std::string url;
        std::string logged;  // the error line
        std::string failure; // OnLoginFailed's message (a prefix for the deep-link errors)
        // When false, the verifier is removed, so that a valid redirect fails for want of it. The
        // other cases keep one, which rules that cause out.
        bool storeVerifier = true;
    };
    const std::vector<Case> cases = {
        {"tovrademo://callback?error=access_denied&error_description=The%20user%20cancelled",
         "[Auth] OAuth error: access_denied - The user cancelled", "The user cancelled"},
        {"tovrademo://callback?error=server_error", "[Auth] OAuth error: server_error - Unknown error", "Unknown error"},
        {"tovrademo://callback?state=1&codes", "[Auth] Invalid OAuth callback", "Invalid callback URL format"},
        {"tovrademo://callback", "[Auth] Invalid OAuth callback", "Invalid callback URL format"},
        {"otherapp://callback?code=abc", "[Auth] Invalid OAuth callback", "Invalid callback URL format"},
        {"tovrademo://elsewhere?code=abc", "[Auth] Invalid OAuth callback", "Invalid callback URL format"},
        {"https://evil.example.com/callback?code=abc", "[Auth] Invalid OAuth callback", "Invalid callback URL format"},
        // "tovra/login" on another scheme makes no account link of it: no approval is sent.
        {"https://evil.example/tovra/login?code=ATTACKER", "[Auth] Invalid OAuth callback", "Invalid callback URL format"},
        // The provider's query is a form: "+" is a space, "%2B" a plus.
        {"tovrademo://callback?error=access_denied&error_description=End-User+aborted%2Binteraction",
         "[Auth] OAuth error: access_denied - End-User aborted+interaction", "End-User aborted+interaction"},
        {"TOVRADEMO://Callback?code=abc", "[Auth] Code verifier not found", "Code verifier not found", false},
        {"not a link", "[Auth] Error processing deep link: ", "Deep link error: "},
    };
    for (const Case& c : cases) {
        RestartApp();
        // Storage outlives RestartApp, so the verifier is set or removed explicitly in each round
        // and does not depend on the case before.
        if (!c.storeVerifier) Secure().DeleteKey(AuthenticationManager::PKCE_CODE_VERIFIER_KEY);
        else Secure().SetString(AuthenticationManager::PKCE_CODE_VERIFIER_KEY, "v");
        auto& manager = CreateManager();
        LogCapture log;
        engine().GetDeepLinks().Push(c.url);
        Step();
        Settle();
        auto errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.url;
        EXPECT_TRUE(errors[0].starts_with(c.logged)) << errors[0];
        ASSERT_EQ(events.failures.size(), 1u) << c.url;
        EXPECT_TRUE(events.failures[0].starts_with(c.failure)) << events.failures[0];
        EXPECT_FALSE(manager.IsAuthenticated());
        // Text that cannot be parsed as a link at all is the one case that also opens a popup; the
        // others report through the log and the event.
        bool deepLinkError = c.failure == "Deep link error: ";
        auto popups = Popups();
        ASSERT_EQ(popups.size(), deepLinkError ? 1u : 0u) << c.url;
        if (deepLinkError) {
            EXPECT_EQ(popups[0]->title, "Error");
            // One reason appears in three places under three prefixes: log line, popup and event.
            // Cutting the log prefix off gives the text the other two must repeat.
            EXPECT_EQ(popups[0]->message, "Authentication error: " + errors[0].substr(c.logged.size()));
            EXPECT_EQ(events.failures[0], "Deep link error: " + errors[0].substr(c.logged.size()));
        }
    }
    // The request record covers every case above, so this rules out a token request in any of
    // them.
    EXPECT_TRUE(TokenForms().empty()) << "nothing was exchanged";
}

TEST_F(AuthenticationManagerTest, ExchangeFailuresLeaveThePlayerSignedOut)
{
    struct Case {
        int status;
        std::string body;
        std::string failure;
    };
    // A refused status is reported by its status line. A 200 reply has to be valid JSON, with an
    // object at the top level and a numeric expires_in; otherwise it ends as a processing error
    // and no token is stored.
    const std::vector<Case> cases = {
        {400, R"({"error":"invalid_grant"})", "Token exchange failed: HTTP/1.1 400 Bad Request"},
        {500, "oops", "Token exchange failed: HTTP/1.1 500 Internal Server Error"},
        {200, R"({"access_token":"leaky-secret-access", oops})", "Token processing error: Invalid JSON: "},
        {200, R"({"access_token":"leaky-secret-access","expires_in":"soon"})", "Token processing error: JSON field 'expires_in': "},
        {200, "[]", "Token processing error: JSON top level: "},
    };
    for (const Case& c : cases) {
        RestartApp();
        auto& manager = CreateManager();
        AnswerToken(c.status, c.body);
        LogCapture log;
        SignIn(manager);
        ASSERT_EQ(events.failures.size(), 1u) << c.body;
        EXPECT_TRUE(events.failures[0].starts_with(c.failure)) << events.failures[0];
        EXPECT_EQ(events.successes, 0);
        EXPECT_FALSE(manager.IsAuthenticated());
        // The two bodies with this text fail while being read, and the error they produce must not
        // quote the reply.
        EXPECT_FALSE(log.Contains("leaky-secret")) << "the reply stays out of the log";
        EXPECT_FALSE(Secure().HasKey(TokenManager::KEY_ACCESS_TOKEN));
    }

    // A closed port: the transport's own error.
    Tovra::Testing::ClosedPort closed;
    // The token request goes to a port on which nothing listens, so no HTTP status exists to
    // report. Only the prefix is compared, since the rest is the transport's wording.
    RestartApp({{"signin.cognito_domain", closed.Url("")}});
    auto& manager = CreateManager();
    SignIn(manager);
    ASSERT_EQ(events.failures.size(), 1u);
    EXPECT_TRUE(events.failures[0].starts_with("Token exchange failed: ")) << events.failures[0];
}

TEST_F(AuthenticationManagerTest, ReplyWithoutExpiryStillSignsInButIsNotValid)
{
    auto& manager = CreateManager();
    // With -1 the reply gives no lifetime. The sign-in still runs to its end, raising the success
    // and saving the tokens, but the token does not count as valid.
    AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1", -1));
    SignIn(manager);
    EXPECT_EQ(events.successes, 1);
    EXPECT_FALSE(manager.IsAuthenticated());
    EXPECT_EQ(manager.GetUserData()->UserId, "") << "an empty record while not valid";
    // This compares the two returned pointers, not the records' contents.
    EXPECT_NE(manager.GetUserData(), manager.GetUserData()) << "a fresh record each time";
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_ACCESS_TOKEN), "access-1") << "saved all the same";
}

TEST_F(AuthenticationManagerTest, StoredSignInIsRestoredAtTheEndOfTheFirstFrame)
{
    SignedIn();
    RestartApp();
    LogCapture log;
    auto& manager = CreateManager();
    // The stored tokens are usable as soon as the manager is created; only the success event waits
    // for the end of the frame.
    EXPECT_TRUE(manager.IsAuthenticated());
    EXPECT_EQ(events.successes, 0) << "raised at the end of the frame, after others subscribed";
    Step();
    EXPECT_EQ(events.successes, 1);
    // Ten more frames show that the restore is announced once and not on each frame.
    Step(10);
    EXPECT_EQ(events.successes, 1);
    EXPECT_EQ(manager.GetUserData()->Name, "Ana Lima");
    // The request record spans the restart, so the single form is the first sign-in's exchange.
    EXPECT_TRUE(TokenForms().size() == 1u) << "no refresh";

    // Nothing stored: nothing raised.
    manager.Logout();
    RestartApp();
    CreateManager();
    Step(5);
    EXPECT_EQ(events.successes, 0);
    EXPECT_EQ(events.logouts, 0);
}

// Every claim comes back after a restart, custom ones included, and none is left behind at
// sign-out in the plain preference file.
TEST_F(AuthenticationManagerTest, EveryClaimIsRestoredAndEveryClaimGoesAtSignOut)
{
    auto& manager = CreateManager();
    AnswerToken(200,
                TokenReply("access-1", MakeJwt(R"({"sub":"user-9","email":"c@example.com","custom:tier":"gold","phone_number":"+351"})"),
                           "refresh-1"));
    SignIn(manager);
    RestartApp();
    auto& restarted = CreateManager();
    Step();
    ASSERT_TRUE(restarted.IsAuthenticated());
    // The lookup throws if the claim is missing, which fails the test as well.
    EXPECT_EQ(restarted.GetUserData()->Attributes.at("custom:tier"), "gold");
    EXPECT_EQ(restarted.GetUserData()->Attributes.at("phone_number"), "+351");

    restarted.Logout();
    KeyValueStore& preferences = engine().GetPreferences();
    // Each claim is kept under AUTH_ATTR_ plus its own name, so sign-out also has to find keys for
    // custom claims whose names are not known beforehand.
    for (const char* key : {"AUTH_ATTR_custom:tier", "AUTH_ATTR_phone_number", "AUTH_ATTR_sub", "AUTH_ATTRIBUTE_KEYS", "AUTH_USER_ID"})
        EXPECT_FALSE(preferences.HasKey(key)) << key;
}

// Tokens whose user record was lost are signed in with the record read again from the ID token;
// without a readable one the player is signed out.
TEST_F(AuthenticationManagerTest, TokensWithoutAUserRecordAreRebuiltOrSignedOut)
{
    SignedIn();
    // Removes the user record but leaves the tokens in secure storage, and saves so that the loss
    // survives the restart. The engine is asked for again on each call because the lambda is used
    // on both sides of a restart.
    auto loseTheRecord = [this] {
        for (const char* key : {"AUTH_USER_ID", "AUTH_USER_EMAIL", "AUTH_USER_NAME"}) engine().GetPreferences().DeleteKey(key);
        engine().GetPreferences().Save();
    };
    loseTheRecord();
    RestartApp();
    auto& rebuilt = CreateManager();
    Step();
    EXPECT_TRUE(rebuilt.IsAuthenticated());
    EXPECT_EQ(rebuilt.GetUserData()->UserId, "user-1");
    EXPECT_EQ(rebuilt.GetUserData()->Email, "ana@example.com");

    loseTheRecord();
    // Now neither source of the user is left: the record is gone and the ID token cannot be read,
    // so the tokens have to be given up.
    Secure().SetString(TokenManager::KEY_ID_TOKEN, "not-a-jwt");
    Secure().Save();
    RestartApp();
    LogCapture log;
    auto& signedOut = CreateManager();
    Step(2);
    EXPECT_FALSE(signedOut.IsAuthenticated());
    EXPECT_EQ(events.successes, 0);
    EXPECT_TRUE(log.Contains("[Auth] Stored tokens without a user record: signed out"));
}

TEST_F(AuthenticationManagerTest, DueRefreshSendsTheRefreshGrantAndKeepsWhatTheReplyLeavesOut)
{
    auto& manager = SignedIn();
    // Without an ID token and without a refresh token: both held ones stay, and the set is saved.
    AnswerToken(200, TokenReply("access-2", "", "", 3600));
    // This leaves 299 s of the 3600: the refresh is due while the token is still valid.
    wallClock().AdvanceSeconds(3600 - 299);
    ASSERT_TRUE(StepAndSettle(1.0 / 60));
    ASSERT_EQ(TokenForms().size(), 2u);
    // The refresh form carries the grant type, the client id and the held refresh token, but no
    // redirect URI and no verifier.
    EXPECT_EQ(TokenForms()[1], std::string("grant_type=refresh_token&client_id=") + CLIENT_ID + "&refresh_token=refresh-1");
    EXPECT_EQ(events.successes, 2);
    EXPECT_EQ(manager.GetAccessToken(), "access-2");
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_ACCESS_TOKEN), "access-2");
    // The ID token is stored as the provider sent it, which is not the bare constant, hence the
    // helper around it.
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_ID_TOKEN), ProviderIdToken(ID_TOKEN));
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), "refresh-1");
    EXPECT_EQ(manager.GetUserData()->Name, "Ana Lima");
    EXPECT_FALSE(StepAndSettle(1.0 / 60)) << "no longer due";

    // A rotated refresh token and a new ID token replace the held ones.
    AnswerToken(200, TokenReply("access-3", ID_TOKEN_2, "refresh-2", 3600));
    ASSERT_TRUE(manager.ForceRefreshToken());
    Settle();
    EXPECT_EQ(events.successes, 3);
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), "refresh-2");
    EXPECT_EQ(manager.GetUserData()->Name, "Ana Renamed");

    // Restart: the refreshed set is what comes back.
    RestartApp();
    auto& restored = CreateManager();
    Step();
    EXPECT_TRUE(restored.IsAuthenticated());
    EXPECT_EQ(restored.GetAccessToken(), "access-3");
    // The count starts again after the restart, so this 1 is the announcement of the restored
    // sign-in.
    EXPECT_EQ(events.successes, 1);
}

TEST_F(AuthenticationManagerTest, RejectedRefreshSignsOut)
{
    // Both statuses mean that the refresh token is refused for good, so the player is signed out.
    // A 500, tested below, keeps the sign-in and tries again later.
    for (int status : {400, 401}) {
        RestartApp();
        auto& manager = SignedIn();
        AnswerToken(status, R"({"error":"invalid_grant"})");
        LogCapture log;
        ASSERT_TRUE(manager.ForceRefreshToken());
        Settle();
        EXPECT_EQ(events.logouts, 1) << status;
        EXPECT_FALSE(manager.IsAuthenticated());
        EXPECT_TRUE(log.Contains("[Auth] Refresh token invalid, logging out"));
        EXPECT_FALSE(Secure().HasKey(TokenManager::KEY_REFRESH_TOKEN));
        EXPECT_FALSE(engine().GetPreferences().HasKey("AUTH_USER_ID"));
        Secure().DeleteKey(AuthenticationManager::PKCE_CODE_VERIFIER_KEY); // the verifier outlives sign-out
    }
}

TEST_F(AuthenticationManagerTest, FailedRefreshesBackOffAndASuccessResetsTheWait)
{
    auto& manager = SignedIn();
    // A token is due once its remaining time falls below the threshold or half its lifetime,
    // whichever is smaller. For 3600 s that is 1800 s here, not 3000, so advancing 1900 s is
    // enough.
    manager.SetRefreshThreshold(3000);
    // A 3600 s token under a 3000 s threshold falls due at half its life: due from here on, and
    // valid for the whole test.
    wallClock().AdvanceSeconds(1900);
    // Eight failures, one success and one more failure answer the ten attempts that the loop waits
    // for.
    for (int i = 0; i < 8; ++i) AnswerToken(500, "{}");
    AnswerToken(200, TokenReply("access-2", "", "", 3600));
    AnswerToken(500, "{}");

    const double dt = 0.05;
    std::vector<double> attempts;
    bool agedAfterSuccess = false;
    // The expected waits add up to 183 s, so the limit of 400 s ends the loop only when an attempt
    // fails to come.
    while (attempts.size() < 10 && engine().Time().time < 400) {
        if (StepAndSettle(dt)) attempts.push_back(engine().Time().time);
        // Nine attempts means that the success has just been answered. The flag keeps the clock
        // from being advanced again on later rounds while the tenth attempt is awaited.
        if (attempts.size() == 9 && !agedAfterSuccess) {
            // After the success, let the new token reach half its life: due again.
            wallClock().AdvanceSeconds(1801);
            agedAfterSuccess = true;
        }
    }
    ASSERT_EQ(attempts.size(), 10u);
    // The wait doubles from 1 s after each failure and is capped at 60 s: 64 would follow 32, so
    // the seventh and eighth waits are both 60.
    const std::vector<double> waits = {1, 2, 4, 8, 16, 32, 60, 60};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        double gap = attempts[i + 1] - attempts[i];
        EXPECT_GE(gap, waits[i] - 1e-9) << "after failure " << i + 1;
        // An attempt happens on the first frame after its wait has ended, so it can be late by up
        // to one frame.
        EXPECT_LT(gap, waits[i] + dt + 1e-9) << "after failure " << i + 1;
    }
    // Attempt 8, counting from 0, is the success. Had the wait been kept, the next attempt would
    // come 60 s later instead of on the next frame.
    EXPECT_LT(attempts[9] - attempts[8], dt + 1e-9) << "a success resets the wait";
    EXPECT_EQ(events.logouts, 0);
    // The sign-in and the one refresh that succeeded; the eight failures before it neither signed
    // the player out nor raised a success.
    EXPECT_EQ(events.successes, 2);
}

TEST_F(AuthenticationManagerTest, ForcedRefreshIgnoresTheWaitButNotARunningRefresh)
{
    auto& manager = SignedIn();
    AnswerToken(500, "{}");
    ASSERT_TRUE(manager.ForceRefreshToken());
    // While a refresh is running the call still returns true, but it starts no second request.
    EXPECT_TRUE(manager.ForceRefreshToken()) << "a second call while one runs";
    Settle();
    // The record also holds the sign-in's exchange, so 2 stands for that plus one refresh.
    EXPECT_EQ(TokenForms().size(), 2u) << "one refresh, not two";

    AnswerToken(200, TokenReply("access-2", "", "", 3600));
    // No engine time is stepped on purpose between the failure and this call, so the automatic
    // check would still be waiting out its first second.
    ASSERT_TRUE(manager.ForceRefreshToken()) << "the back-off only holds the automatic check";
    Settle();
    EXPECT_EQ(manager.GetAccessToken(), "access-2");

    manager.Logout();
    LogCapture log;
    // After a sign-out there is no refresh token to send: the call returns false and leaves a
    // warning.
    EXPECT_FALSE(manager.ForceRefreshToken());
    EXPECT_EQ(log.Lines(LogLevel::Warning), std::vector<std::string>{"[Auth] Cannot refresh: not authenticated or no refresh token"});
}

TEST_F(AuthenticationManagerTest, AutoRefreshOffStopsTheCheckOnly)
{
    auto& manager = SignedIn();
    manager.SetAutoRefresh(false);
    wallClock().AdvanceSeconds(3500);
    EXPECT_FALSE(StepAndSettle(1.0 / 60));
    manager.SetAutoRefresh(true);
    AnswerToken(200, TokenReply("access-2", "", "", 3600));
    // The token has 100 s left and has been due all along, so the first frame after the check is
    // switched on again sends the refresh.
    EXPECT_TRUE(StepAndSettle(1.0 / 60));
    EXPECT_EQ(manager.GetAccessToken(), "access-2");
}

TEST_F(AuthenticationManagerTest, ExpiredStoredSignInIsRefreshedAtStartUp)
{
    struct Case {
        int status;
        int successes;
        int logouts;
        bool signedIn;
    };
    // A 200 revives the stored sign-in with one success, and a 401 ends it with one logout. A 500
    // raises neither event and leaves the tokens for a later try.
    for (const Case& c : std::vector<Case>{{200, 1, 0, true}, {401, 0, 1, false}, {500, 0, 0, false}}) {
        RestartApp();
        SignedIn();
        RestartApp();
        // The clock has to be advanced after the restart, because a restart sets it back. The
        // reply is queued before CreateManager, as the new manager starts the refresh by itself.
        wallClock().AdvanceSeconds(7200); // the app was closed past the expiry
        if (c.status == 200) AnswerToken(200, TokenReply("access-2", "", "", 3600));
        else AnswerToken(c.status, R"({"error":"x"})");
        auto& manager = CreateManager();
        EXPECT_FALSE(manager.IsAuthenticated());
        Settle();
        Step(5);
        EXPECT_EQ(events.successes, c.successes) << c.status;
        EXPECT_EQ(events.logouts, c.logouts) << c.status;
        EXPECT_EQ(manager.IsAuthenticated(), c.signedIn) << c.status;
        if (c.status == 500) {
            // Retried after the back-off, and a success then signs the player in once.
            AnswerToken(200, TokenReply("access-2", "", "", 3600));
            double failedAt = engine().Time().time;
            double retriedAt = 0;
            // At most 100 frames of 0.05 s, or 5 s, which leaves ample time for the first wait of
            // 1 s.
            for (int i = 0; i < 100 && retriedAt == 0; ++i)
                if (StepAndSettle(0.05)) retriedAt = engine().Time().time;
            // The start time is read after settling and five more frames, when part of the 1 s
            // wait is already over. The 0.3 s allows for that.
            EXPECT_GE(retriedAt - failedAt, 1.0 - 0.3);
            EXPECT_TRUE(manager.IsAuthenticated());
            EXPECT_EQ(events.successes, 1);
            // The reply brought no ID token, so the name must come from the user record saved by
            // the first sign-in.
            EXPECT_EQ(manager.GetUserData()->Name, "Ana Lima");
        }
        manager.Logout(); // the next case starts from an empty store
    }
}

TEST_F(AuthenticationManagerTest, LaunchSignInIsNotOverwrittenByReviveOfTheExpiredOne)
{
    SignedIn();
    auto& first = *AuthenticationManager::Instance();
    // Opening the login page stores the verifier that the launch link's exchange needs after the
    // restart.
    first.OpenLoginUI();
    RestartApp();
    wallClock().AdvanceSeconds(7200); // closed past the old sign-in's expiry, reopened by a redirect
    engine().GetDeepLinks().SetLaunchUrl("tovrademo://callback?code=launch-code");
    // There is one reply for one expected request. If the expired sign-in were refreshed as well,
    // the form count below would be 3 instead of 2.
    AnswerToken(200, TokenReply("access-new", ID_TOKEN_2, "refresh-new")); // ID_TOKEN's exp has passed
    auto& manager = CreateManager();
    Settle();
    // 120 frames are 2 s, longer than the first back-off of 1 s, so a delayed refresh of the old
    // sign-in would show up here.
    Step(120);
    Settle();
    std::size_t before = 1; // the first sign-in's exchange
    ASSERT_EQ(TokenForms().size(), before + 1) << "only the launch link's exchange, no refresh of the old one";
    EXPECT_NE(TokenForms().back().find("grant_type=authorization_code"), std::string::npos);
    EXPECT_EQ(manager.GetAccessToken(), "access-new");
    // Storage is checked as well as memory, since the old refresh token written back later would
    // undo the new sign-in at the next start.
    EXPECT_EQ(Secure().GetString(TokenManager::KEY_REFRESH_TOKEN), "refresh-new");
    EXPECT_EQ(events.successes, 1);
}

TEST_F(AuthenticationManagerTest, LaunchRedirectIsExchangedBeforeTheRestore)
{
    auto& first = CreateManager();
    first.OpenLoginUI();
    RestartApp(); // the app was stopped while the browser showed the login
    // Nobody is signed in at this point; all that was kept from before the restart is the
    // verifier, and the launch link can be exchanged with that alone.
    engine().GetDeepLinks().SetLaunchUrl("tovrademo://callback?code=launch-code");
    AnswerToken(200, TokenReply("access-1", ID_TOKEN, "refresh-1"));
    auto& manager = CreateManager();
    Settle();
    EXPECT_TRUE(manager.IsAuthenticated());
    ASSERT_EQ(TokenForms().size(), 1u);
    EXPECT_NE(TokenForms()[0].find("&code=launch-code&"), std::string::npos);
}

} // namespace

namespace {

// A 300 s token falls due at half its life, restart or not; a set saved before its lifetime was
// kept falls due by the threshold alone, which a restored 300 s token is at once.
TEST_F(AuthenticationManagerTest, ARestoredTokenFallsDueWhenItWouldHaveWithoutTheRestart)
{
    for (bool lifetimeSaved : {true, false}) {
        SCOPED_TRACE(lifetimeSaved ? "lifetime saved" : "saved without it");
        RestartApp();
        SignedIn(300);
        // The lifetime is saved beside the tokens because the time left after a restart does not
        // tell how long the token was meant to live, and half of that decides when it is due.
        EXPECT_EQ(Secure().GetString(TokenManager::KEY_TOKEN_LIFETIME), "300");
        if (!lifetimeSaved) Secure().DeleteKey(TokenManager::KEY_TOKEN_LIFETIME);
        Secure().Save();
        RestartApp();
        wallClock().AdvanceSeconds(20); // the app was closed meanwhile (a restart starts the test clock again)
        // Queued before the manager exists: without a saved lifetime the refresh goes out during
        // start-up, and otherwise the reply waits for the refresh further down.
        AnswerToken(200, TokenReply("access-2", "", "", 300));
        auto& manager = CreateManager();
        Settle();
        Step(3);
        Settle();
        std::size_t forms = TokenForms().size();
        if (lifetimeSaved) {
            EXPECT_EQ(manager.GetAccessToken(), "access-1") << "not due yet: 280 s of 300 left";
            EXPECT_EQ(events.successes, 1) << "the restore is announced";
            // 20 s while closed plus 129 s make 149 s, one short of half the lifetime.
            wallClock().AdvanceSeconds(129); // 151 s left: still not due
            EXPECT_FALSE(StepAndSettle(1.0 / 60));
            wallClock().AdvanceSeconds(2); // 149 s left: due, as it was without the restart
            EXPECT_TRUE(StepAndSettle(1.0 / 60));
            EXPECT_EQ(TokenForms().size(), forms + 1);
        } else {
            // The refresh took the place of the restore's announcement, so the player's screen
            // hears of one sign-in and not two.
            EXPECT_EQ(events.successes, 1) << "the refresh's success only";
        }
        // Both ways end with the refreshed token; they differ in when the refresh was sent.
        EXPECT_EQ(manager.GetAccessToken(), "access-2");
        // Empties the stores, so that the second round signs in afresh and does not restore this
        // one's tokens.
        manager.Logout();
    }
}

} // namespace
