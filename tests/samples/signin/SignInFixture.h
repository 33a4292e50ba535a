#pragma once

#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

#include "signin/AuthenticationManager.h"

#include <tovra/engine/core/Settings.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Testing {

// First base, so the server outlives the engine and teardown does not wait out keep-alives.
struct HostedLoginServer {
    LoopbackServer server;
};

/// What the manager raised since it was created through the fixture.
struct AuthEvents {
    int successes = 0;
    std::vector<std::string> failures;
    int logouts = 0;
};

/// An engine whose sign-in settings point at a loopback stand-in for the token endpoint
/// ("/oauth2/token") and the approval route ("/sdk/custom_login/approve"). Both answer from a
/// queue of (status, body) the test fills; an empty queue answers 500.
class SignInFixture : public HostedLoginServer, public EngineFixture {
protected:
    static constexpr const char* CLIENT_ID = "client1a2b3c4d5e6f7g8h9i0jk";
    static constexpr const char* API_KEY = "k3y_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV-xy";

    SignInFixture();
    /// Lets every request in flight end first: the stand-in's answer queues die before its server.
    ~SignInFixture() override;

    /// The sign-in settings (the stand-in's URLs, the client id, the API key) plus `extra`.
    Engine::Settings SignInSettings(const std::vector<std::pair<std::string, std::string>>& extra = {}) const;
    /// Restarts the engine on the same storage with the sign-in settings plus `extra`; the event
    /// counts start again.
    void RestartApp(const std::vector<std::pair<std::string, std::string>>& extra = {});

    /// Creates the manager on an object "AuthenticationManager" and counts its events.
    Samples::AuthenticationManager& CreateManager();
    AuthEvents events;

    /// Queues the token endpoint's next answers.
    void AnswerToken(int status, std::string body);
    /// Queues the approval route's next answers.
    void AnswerApproval(int status, std::string body = "{}");
    /// The "exp" an ID token gets when it names none: 2100-01-01, past every test clock.
    static constexpr long long FAR_EXPIRY = 4102444800;
    /// `idToken` with the claims a provider always sets and the app checks: "aud" (this client)
    /// and "exp" (FAR_EXPIRY) where the payload names none. Anything that is no JWT stays as it is.
    static std::string ProviderIdToken(const std::string& idToken);
    /// A token reply; members given as "" are left out. The ID token goes through ProviderIdToken.
    static std::string TokenReply(const std::string& access, const std::string& id, const std::string& refresh, int expiresIn = 3600);
    /// The form bodies the token endpoint received, in order.
    std::vector<std::string> TokenForms() const;

    /// Opens the login UI and hands the redirect with `code` back as a deep link; then steps
    /// until the exchange is answered. The stand-in must have an answer queued.
    void SignIn(Samples::AuthenticationManager& manager, const std::string& code = "code-1");
    /// Steps frames until no request is in flight (frame time does not move meanwhile).
    void Settle();
    /// Steps one frame of dt, then settles; true when a request was sent in that frame (requests
    /// sent on earlier frames must have settled).
    bool StepAndSettle(double dt);

private:
    std::pair<int, std::string> Next(std::deque<std::pair<int, std::string>>& queue);

    mutable std::mutex mutex;
    std::deque<std::pair<int, std::string>> tokenAnswers;
    std::deque<std::pair<int, std::string>> approvalAnswers;
};

} // namespace Tovra::Testing
