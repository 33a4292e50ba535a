/*
 * Plays the token endpoint and the approval route for sign-in tests, on a local server the
 * engine's settings point at. A test queues replies, then drives frames; each request takes the
 * oldest reply from its route's queue. The handlers run on the server's threads while the test
 * fills the queues, so one mutex guards both. The frame helpers wait for requests to end, so a
 * test can check results without racing the network.
 */
#include "samples/signin/SignInFixture.h"
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/platform/DeepLinks.h>

#include <nlohmann/json.hpp>

#include <chrono>

namespace Tovra::Testing {

SignInFixture::SignInFixture()
{
    // The reply is picked when the request arrives, so a test may queue answers long after
    // construction.
    server.Post("/oauth2/token", [this](const httplib::Request&, httplib::Response& response) {
        auto [status, body] = Next(tokenAnswers);
        response.status = status;
        response.set_content(body, "application/json");
    });
    server.Post("/sdk/custom_login/approve", [this](const httplib::Request&, httplib::Response& response) {
        auto [status, body] = Next(approvalAnswers);
        response.status = status;
        response.set_content(body, "application/json");
    });
    RestartApp();
}

SignInFixture::~SignInFixture() { Settle(); }

Engine::Settings SignInFixture::SignInSettings(const std::vector<std::pair<std::string, std::string>>& extra) const
{
    Engine::Settings settings;
    settings.Set("signin.app_client_id", CLIENT_ID);
    settings.Set("signin.cognito_domain", server.Url(""));
    settings.Set("api.key", API_KEY);
    settings.Set("api.root_url_test", server.Url(""));
    // Applied last, after the defaults above.
    for (const auto& [key, value] : extra) settings.Set(key, value);
    return settings;
}

void SignInFixture::RestartApp(const std::vector<std::pair<std::string, std::string>>& extra)
{
    // Only the event counts start again: queued answers and the server's record of requests carry
    // over.
    events = {};
    Restart(SignInSettings(extra));
}

Samples::AuthenticationManager& SignInFixture::CreateManager()
{
    auto& manager = engine().CreateGameObject("AuthenticationManager").AddComponent<Samples::AuthenticationManager>();
    // Subscribed before any further frame runs, so a sign-in restored on the manager's first step
    // is counted too.
    manager.OnLoginSuccess.Subscribe([this] { ++events.successes; });
    manager.OnLoginFailed.Subscribe([this](const std::string& message) { events.failures.push_back(message); });
    manager.OnLogout.Subscribe([this] { ++events.logouts; });
    return manager;
}

std::pair<int, std::string> SignInFixture::Next(std::deque<std::pair<int, std::string>>& queue)
{
    std::lock_guard lock(mutex);
    if (queue.empty()) return {500, R"({"error":"no answer queued"})"};
    auto next = queue.front();
    queue.pop_front();
    return next;
}

void SignInFixture::AnswerToken(int status, std::string body)
{
    std::lock_guard lock(mutex);
    tokenAnswers.emplace_back(status, std::move(body));
}

void SignInFixture::AnswerApproval(int status, std::string body)
{
    std::lock_guard lock(mutex);
    approvalAnswers.emplace_back(status, std::move(body));
}

std::string SignInFixture::ProviderIdToken(const std::string& idToken)
{
    using Engine::Crypto;
    std::size_t first = idToken.find('.');
    // With no first dot the search is skipped, as npos + 1 would wrap to 0. A text with fewer than
    // two dots is returned unchanged.
    std::size_t second = first == std::string::npos ? first : idToken.find('.', first + 1);
    if (second == std::string::npos) return idToken;
    nlohmann::ordered_json claims;
    try {
        // For "h.p.s" the dots are at 1 and 3, so this takes 1 character from 2: "p".
        auto payload = Crypto::Base64UrlDecode(idToken.substr(first + 1, second - first - 1));
        claims = nlohmann::ordered_json::parse(payload.begin(), payload.end());
    } catch (const std::exception&) {
        return idToken;
    }
    if (!claims.is_object() || (claims.contains("aud") && claims.contains("exp"))) return idToken;
    if (!claims.contains("aud")) claims["aud"] = CLIENT_ID;
    if (!claims.contains("exp")) claims["exp"] = FAR_EXPIRY;
    // The header keeps its dot and the tail starts with the second one. The signature is carried
    // over, not computed anew.
    return idToken.substr(0, first + 1) + Crypto::Base64UrlEncode(Crypto::BytesOf(claims.dump())) + idToken.substr(second);
}

std::string SignInFixture::TokenReply(const std::string& access, const std::string& id, const std::string& refresh, int expiresIn)
{
    nlohmann::json reply = nlohmann::json::object();
    if (!access.empty()) reply["access_token"] = access;
    if (!id.empty()) reply["id_token"] = ProviderIdToken(id);
    if (!refresh.empty()) reply["refresh_token"] = refresh;
    // 0 is sent as it is; a negative value leaves the member out.
    if (expiresIn >= 0) reply["expires_in"] = expiresIn;
    reply["token_type"] = "Bearer";
    return reply.dump();
}

std::vector<std::string> SignInFixture::TokenForms() const
{
    std::vector<std::string> forms;
    for (const auto& request : server.Requests())
        if (request.path == "/oauth2/token") forms.push_back(request.body);
    return forms;
}

void SignInFixture::SignIn(Samples::AuthenticationManager& manager, const std::string& code)
{
    // Comes before the link, because a code that arrives with no stored verifier starts no
    // exchange.
    manager.OpenLoginUI();
    engine().GetDeepLinks().Push("tovrademo://callback?code=" + code);
    // Settle ends once nothing is in flight, so the frame that takes up the link has to run first.
    Step();
    Settle();
}

void SignInFixture::Settle()
{
    double delta = clock().Delta();
    clock().SetDelta(0);
    // A time-out fails the test without leaving this method, so the frame delta is still restored.
    EXPECT_TRUE(PumpFramesUntil([&] { return engine().GetHttp().ActiveCount() == 0; }, std::chrono::seconds(10)));
    clock().SetDelta(delta);
}

bool SignInFixture::StepAndSettle(double dt)
{
    // Counted at the server: a reply on a warm connection can end within the frame that sent it.
    std::size_t before = server.Requests().size();
    Step(1, dt);
    Settle();
    return server.Requests().size() > before;
}

} // namespace Tovra::Testing
