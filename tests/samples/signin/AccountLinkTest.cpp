/*
 * Follows an account-link deep link from its arrival to what the player and the server get from
 * it: an approval request, a success or failure event, log lines, a popup and confetti. A test
 * brings up a manager, queues the server's reply, then pushes the link and reads the outcome from
 * the recorded requests, the event counts and the engine's live objects. The reply has to be
 * queued first, because the link helper steps and settles the engine before it returns.
 */
#include "samples/signin/JwtText.h"
#include "samples/signin/SignInFixture.h"

#include "signin/AuthPopup.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/particles/ParticleSystem.h>
#include <tovra/engine/platform/DeepLinks.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::AuthenticationManager;
using Tovra::Samples::AuthPopup;
using Tovra::Testing::MakeJwt;

namespace {

class AccountLinkTest : public Tovra::Testing::SignInFixture {
protected:
    // Signs in through the ordinary token exchange, so the user id and email expected in the
    // approval bodies are this token's sub and email claims. The events are cleared last: a later
    // success count of 1 is the link's own and not the sign-in's.
    AuthenticationManager& SignedIn()
    {
        auto& manager = CreateManager();
        AnswerToken(200, TokenReply("access-1", MakeJwt(R"({"sub":"user-1","email":"ana@example.com"})"), "refresh-1"));
        SignIn(manager);
        events = {};
        return manager;
    }
    // The server records token requests too, so approvals are picked by path. The record outlives
    // RestartApp, so a test that loops over restarts has to compare counts before and after.
    std::vector<Tovra::Testing::RecordedRequest> Approvals() const
    {
        std::vector<Tovra::Testing::RecordedRequest> approvals;
        for (auto& request : server.Requests())
            if (request.path == "/sdk/custom_login/approve") approvals.push_back(request);
        return approvals;
    }
    void Link(const std::string& url)
    {
        engine().GetDeepLinks().Push(url);
        Step();
        Settle();
    }
    // A function that returns a value cannot use a fatal assertion, so a wrong count is reported
    // here and gives null. Callers must assert the pointer before they read the popup.
    AuthPopup* OnlyPopup()
    {
        auto popups = engine().FindObjectsOfType<AuthPopup>();
        EXPECT_EQ(popups.size(), 1u);
        return popups.size() == 1 ? popups[0] : nullptr;
    }
};

TEST_F(AccountLinkTest, ApprovedLinkSendsTheCodeAndThePlayerThenCelebrates)
{
    SignedIn();
    // The body is no JSON on purpose: the 200 status alone has to be enough for a success.
    AnswerApproval(200, "not even json");
    // "%2B" decodes to "+" and "%3D" to "=", so the approval must carry ab+c=. The parameters on
    // both sides check that the code is cut out of the middle of the query.
    Link("tovrademo://tovra/login?state=1&code=ab%2Bc%3D&next=2");

    auto approvals = Approvals();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].method, "POST");
    EXPECT_EQ(approvals[0].body, R"({"code":"ab+c=","user":{"id":"user-1","email":"ana@example.com"}})");
    EXPECT_EQ(approvals[0].Header("x-tovra-api-key"), API_KEY);
    EXPECT_EQ(approvals[0].Header("Content-Type"), "application/json");

    EXPECT_EQ(events.successes, 1);
    EXPECT_TRUE(events.failures.empty());
    auto* popup = OnlyPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title, "Account Linked");
    EXPECT_EQ(popup->message, "Account linked successfully. Navigate back to the web shop.");
    EXPECT_NE(engine().Find("ConfettiSystem"), nullptr);
}

TEST_F(AccountLinkTest, CodesThatDoNotDecodeAreSentAsWritten)
{
    SignedIn();
    // A stray "%", an escaped byte that is no character, and a "?" that only the fragment holds.
    for (const char* url : {"tovrademo://tovra/login?code=%G1&x=1", "tovrademo://tovra/login?code=%FF",
                            "tovrademo://tovra/login?code=ok#then?code=fragment"}) {
        AnswerApproval(200, "{}");
        Link(url);
    }
    auto approvals = Approvals();
    ASSERT_EQ(approvals.size(), 3u);
    EXPECT_EQ(approvals[0].body, R"({"code":"%G1","user":{"id":"user-1","email":"ana@example.com"}})");
    EXPECT_EQ(approvals[1].body, R"({"code":"%FF","user":{"id":"user-1","email":"ana@example.com"}})");
    // The fragment is dropped before the code is read: everything from "#" on goes, which leaves
    // "ok".
    EXPECT_EQ(approvals[2].body, R"({"code":"ok","user":{"id":"user-1","email":"ana@example.com"}})");
    EXPECT_EQ(events.successes, 3);
    EXPECT_TRUE(events.failures.empty());
}

TEST_F(AccountLinkTest, LinksThatCannotBeApprovedSayWhy)
{
    struct Case {
        std::string url;
        bool signedIn;
        int status; // 0: no request expected
        std::string logged;
        std::string popupTitle; // "" for none
        std::string popupMessage;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"tovrademo://tovra/login?error_code=7", true, 0, "[Auth] No code found in Tovra login URL", "", "",
         "Invalid Tovra login callback"},
        {"tovrademo://tovra/login", true, 0, "[Auth] No code found in Tovra login URL", "", "", "Invalid Tovra login callback"},
        {"tovrademo://tovra/login?code=abc", false, 0, "[Auth] User not authenticated for Tovra login", "Authentication Required",
         "Please login first to proceed with Tovra login.", "User not authenticated"},
        {"tovrademo://tovra/login?code=abc", true, 400, "[Auth] Tovra login failed: HTTP/1.1 400 Bad Request", "Login Failed",
         "Tovra login failed: HTTP/1.1 400 Bad Request", "Tovra login failed: HTTP/1.1 400 Bad Request"},
    };
    for (const Case& c : cases) {
        RestartApp();
        // Each case ends with a sign-out, so a manager created here without signing in finds no
        // stored tokens to restore.
        auto& manager = c.signedIn ? SignedIn() : CreateManager();
        std::size_t approvalsBefore = Approvals().size();
        if (c.status) AnswerApproval(c.status, R"({"error":"bad code"})");
        // Capturing starts after the sign-in, so the single error line expected below can come
        // from the link alone.
        LogCapture log;
        Link(c.url);
        auto errors = log.Lines(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.url;
        EXPECT_TRUE(errors[0].starts_with(c.logged)) << errors[0];
        ASSERT_EQ(events.failures.size(), 1u) << c.url;
        EXPECT_TRUE(events.failures[0].starts_with(c.failure)) << events.failures[0];
        EXPECT_EQ(events.successes, 0);
        EXPECT_EQ(Approvals().size() - approvalsBefore, c.status ? 1u : 0u) << c.url;
        auto popups = engine().FindObjectsOfType<AuthPopup>();
        ASSERT_EQ(popups.size(), c.popupTitle.empty() ? 0u : 1u) << c.url;
        if (!c.popupTitle.empty()) {
            EXPECT_EQ(popups[0]->title, c.popupTitle);
            EXPECT_TRUE(popups[0]->message.starts_with(c.popupMessage)) << popups[0]->message;
        }
        EXPECT_EQ(engine().Find("ConfettiSystem"), nullptr);
        EXPECT_EQ(manager.IsAuthenticated(), c.signedIn) << "no failure touches the sign-in";
        manager.Logout();
    }
}

// A code that is present but empty counts as a code: the request goes out, whereas a link with no
// code parameter ends in "No code found".
TEST_F(AccountLinkTest, EmptyCodeIsStillSent)
{
    SignedIn();
    AnswerApproval(200);
    Link("tovrademo://tovra/login?code=");
    auto approvals = Approvals();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].body, R"({"code":"","user":{"id":"user-1","email":"ana@example.com"}})");
}

TEST_F(AccountLinkTest, UnusableApiRootEndsInTheExceptionOutcome)
{
    auto& signedIn = SignedIn();
    // Read when the approval is sent: a root that is no URL makes the request refuse to start.
    engine().GetSettings().Set("api.root_url_test", "not a url");
    LogCapture log;
    Link("tovrademo://tovra/login?code=abc");
    auto errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("[Auth] Tovra login exception: ")) << errors[0];
    ASSERT_EQ(events.failures.size(), 1u);
    // The reason's wording comes from the request layer, so it is taken from the log line after
    // its prefix. The test demands that the event repeats that same reason, whatever it says.
    EXPECT_EQ(events.failures[0], "Tovra login failed: " + errors[0].substr(std::string("[Auth] Tovra login exception: ").size()));
    EXPECT_TRUE(signedIn.IsAuthenticated());
}

TEST_F(AccountLinkTest, LaunchLinkMeetsAnEmptyTokenStore)
{
    SignedIn();
    RestartApp();
    // The launch link is set before the manager exists and is handled before the stored tokens are
    // restored. The player is therefore asked to log in, and no approval is sent, although the
    // manager is signed in by the end of the frame.
    engine().GetDeepLinks().SetLaunchUrl("tovrademo://tovra/login?code=abc");
    LogCapture log;
    auto& manager = CreateManager();
    Step();
    EXPECT_TRUE(manager.IsAuthenticated()) << "restored after the link was handled";
    EXPECT_TRUE(log.Contains("[Auth] User not authenticated for Tovra login"));
    auto* popup = OnlyPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title, "Authentication Required");
    EXPECT_TRUE(Approvals().empty());
}

} // namespace
