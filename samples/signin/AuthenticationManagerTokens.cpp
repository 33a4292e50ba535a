// The token endpoint: the code exchange, refreshes with their back-off, and stale replies.
#include "signin/AuthenticationManager.h"

#include "signin/IdTokenCheck.h"
#include "signin/LogText.h"
#include "signin/TokenResponse.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Samples {

namespace {

// Counts a running code exchange for as long as its routine frame lives (it also goes when the
// manager's object is destroyed mid-exchange).
class ExchangeCount {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive this object.
    explicit ExchangeCount(int& count)
        : count(count)
    {
        ++count;
    }
    ~ExchangeCount() { --count; }
    // A copy would count down twice for one count up, so copying is ruled out.
    ExchangeCount(const ExchangeCount&) = delete;
    ExchangeCount& operator=(const ExchangeCount&) = delete;

private:
    int& count;
};

} // namespace

// ---- Token endpoint ----

Engine::HttpCall AuthenticationManager::SendTokenForm(Engine::HttpCallParts::Fields fields)
{
    return Engine::HttpCall(GetEngine().GetHttp(), [&] {
        return Engine::HttpCallParts{.method = Engine::HttpMethod::Post,
                                     .url = TokenEndpoint() + "/oauth2/token",
                                     .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                                     .body = std::move(fields),
                                     // The provider may act on a token request (use up a code, rotate
                                     // a refresh token) before its answer is lost: a resend would be
                                     // refused and sign the player out.
                                     .sendOnce = true};
    });
}

bool AuthenticationManager::StillCurrent(std::uint64_t number, bool exchange) const
{
    // An exchange that fails or is refused changes nothing here, so a refresh that ran beside
    // it keeps what it got (its refresh token may have been rotated by the provider).
    bool stale = number <= _signedOutAfter || (exchange ? number < _signInRequest : number <= _signedInAfter);
    if (!stale) return true;
    Engine::Log::Warning("[Auth] Dropped a token reply: a newer sign-in or a sign-out came after its request");
    return false;
}

Engine::Routine AuthenticationManager::ExchangeAuthCodeForTokens(std::string authCode, std::string codeVerifier)
{
    ExchangeCount running(_exchangesInFlight);
    const std::uint64_t number = ++_tokenRequestCount;
    Engine::HttpCall call = SendTokenForm({{"grant_type", "authorization_code"},
                                           {"client_id", appClientId},
                                           {"code", std::move(authCode)},
                                           {"redirect_uri", RedirectUri()},
                                           {"code_verifier", std::move(codeVerifier)}});
    const Engine::HttpReply& answer = co_await call;
    if (!StillCurrent(number, true)) co_return;

    if (answer.Succeeded()) {
        try {
            auto reply = Engine::Json::Deserialize<TokenResponse>(answer.body);
            if (reply.access_token.empty()) throw std::runtime_error("the reply carries no access_token");
            CheckIdToken(reply.id_token);
            // The new sign-in replaces the old one whole: replies to anything started before are stale.
            _signInRequest = number;
            _signedInAfter = _tokenRequestCount;
            _tokenManager->SetTokens(reply.access_token, reply.id_token, reply.refresh_token, reply.expires_in);
            ResetRefreshBackOff();
            _userDataManager->ExtractUserDataFromIdToken(reply.id_token, _tokenManager->TokenExpiryTime());
            KeepSignIn();
            ForgetSignOut();
            OnLoginSuccess.Invoke();
        } catch (const std::exception& error) {
            std::string message = WithoutInputEcho(error.what());
            Engine::Log::Error("[Auth] Error processing token response: " + message);
            OnLoginFailed.Invoke("Token processing error: " + message);
        }
    } else {
        Engine::Log::Error("[Auth] Token exchange failed: " + answer.error);
        OnLoginFailed.Invoke("Token exchange failed: " + answer.error);
    }
}

void AuthenticationManager::KeepSignIn()
{
    // A storage failure is no failed sign-in: the provider issued the tokens and they work. The
    // player stays signed in for this run, and the screen and the log say it was not kept.
    try {
        _tokenManager->SaveTokens();
        _userDataManager->SaveUserData();
        _signInKept = true;
    } catch (const std::exception& error) {
        _signInKept = false;
        Engine::Log::Warning(std::string("[Auth] Signed in for this session only: the sign-in could not be saved: ") + error.what());
    }
}

void AuthenticationManager::CheckIdToken(const std::string& idToken) const
{
    std::int64_t now = GetEngine().GetWallClock().UtcUnixMicroseconds() / 1'000'000;
    if (std::string problem = IdTokenCheck::Problem(idToken, appClientId, issuer, now); !problem.empty())
        throw std::runtime_error(problem);
}

void AuthenticationManager::ForgetSignOut()
{
    Engine::KeyValueStore& preferences = GetEngine().GetPreferences();
    if (!preferences.HasKey(PROMPT_LOGIN_KEY)) return;
    preferences.DeleteKey(PROMPT_LOGIN_KEY);
    try {
        preferences.Save();
    } catch (const std::exception& error) {
        Engine::Log::Warning(std::string("[Auth] Could not save the preferences: ") + error.what());
    }
}

double AuthenticationManager::FrameSeconds() const { return GetEngine().Time().time; }

void AuthenticationManager::Update()
{
    if (!_autoRefreshEnabled || _refreshInProgress || !_tokenManager) return;
    // The back-off holds back only this per-frame check; ForceRefreshToken does not consult it.
    if (FrameSeconds() < _nextRefreshAttemptTime) return;
    // A sign-in under way wins whole: the old one is neither refreshed nor revived meanwhile.
    if (_exchangesInFlight > 0) return;
    // A token that expired while the app ran (or while it was closed) is refreshed like one
    // about to expire, as long as its refresh token is held.
    if (_tokenManager->ShouldRefreshToken() || _tokenManager->HasExpiredRefreshableTokens()) {
        RefreshToken();
    }
}

// True does not mean that the refresh worked; its outcome is known only when the reply arrives.
bool AuthenticationManager::ForceRefreshToken()
{
    if (!IsAuthenticated() || _tokenManager->RefreshToken().empty()) {
        Engine::Log::Warning("[Auth] Cannot refresh: not authenticated or no refresh token");
        return false;
    }
    RefreshToken();
    return true;
}

void AuthenticationManager::RefreshToken()
{
    if (_refreshInProgress || !_tokenManager || _tokenManager->RefreshToken().empty()) return;
    // Set before the routine starts, so a second call finds it set, and a routine that finishes at
    // once can still clear it for good.
    _refreshInProgress = true;
    StartRoutine(RequestTokenRefresh());
}

void AuthenticationManager::ResetRefreshBackOff()
{
    _refreshRetryDelay = FIRST_RETRY_DELAY_SECONDS;
    // Zero lets the next per-frame check through at once.
    _nextRefreshAttemptTime = 0;
}

// Uses the present delay first and doubles it afterwards. A first failure at frame time 100 allows
// the next attempt at 101; the waits run 1, 2, 4, 8, 16, 32 and then 60 s.
void AuthenticationManager::NoteRefreshFailure()
{
    _nextRefreshAttemptTime = FrameSeconds() + _refreshRetryDelay;
    _refreshRetryDelay = std::min(_refreshRetryDelay * 2, MAX_RETRY_DELAY_SECONDS);
}

Engine::Routine AuthenticationManager::RequestTokenRefresh()
{
    const std::uint64_t number = ++_tokenRequestCount;
    Engine::HttpCall call
        = SendTokenForm({{"grant_type", "refresh_token"}, {"client_id", appClientId}, {"refresh_token", _tokenManager->RefreshToken()}});
    const Engine::HttpReply& answer = co_await call;
    _refreshInProgress = false;
    if (!StillCurrent(number, false)) co_return;

    if (answer.Succeeded()) {
        try {
            auto reply = Engine::Json::Deserialize<TokenResponse>(answer.body);
            if (reply.access_token.empty()) throw std::runtime_error("the reply carries no access_token");
            if (!reply.id_token.empty()) CheckIdToken(reply.id_token);
            _tokenManager->UpdateTokens(reply.access_token, reply.id_token, reply.expires_in, reply.refresh_token);
            if (!reply.id_token.empty()) {
                _userDataManager->ExtractUserDataFromIdToken(reply.id_token, _tokenManager->TokenExpiryTime());
            }
            KeepSignIn();
            ResetRefreshBackOff();
            OnLoginSuccess.Invoke();
        } catch (const std::exception& error) {
            Engine::Log::Error("[Auth] Error processing refresh response: " + WithoutInputEcho(error.what()));
            NoteRefreshFailure();
        }
    } else {
        Engine::Log::Error("[Auth] Token refresh failed: " + answer.error);
        if (answer.status == 400 || answer.status == 401) {
            Engine::Log::Warning("[Auth] Refresh token invalid, logging out");
            Logout();
        } else {
            NoteRefreshFailure();
        }
    }
}

} // namespace Tovra::Samples
