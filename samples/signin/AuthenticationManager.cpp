#include "signin/AuthenticationManager.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/async/EndOfFrame.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/Url.h>
#include <tovra/engine/platform/DeepLinks.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace Tovra::Samples {

// Reads empty once the manager's object is destroyed or its engine is gone.
Engine::WeakRef<AuthenticationManager> AuthenticationManager::_instance;

AuthenticationManager::AuthenticationManager()
    : appClientId(GetEngine().GetSettings().GetString("signin.app_client_id"))
    , cognitoDomain(GetEngine().GetSettings().GetString("signin.cognito_domain"))
    , redirectScheme(GetEngine().GetSettings().GetString("signin.redirect_scheme", "tovrademo://"))
    , redirectHost(GetEngine().GetSettings().GetString("signin.redirect_host", "callback"))
    , scope(GetEngine().GetSettings().GetString("signin.scope", DEFAULT_SCOPE))
    , issuer(GetEngine().GetSettings().GetString("signin.issuer"))
    , apiKey(GetEngine().GetSettings().GetString("api.key"))
{}

AuthenticationManager* AuthenticationManager::InstanceIn(Engine::Engine& engine)
{
    AuthenticationManager* current = _instance.Get();
    return current && &current->GetEngine() == &engine ? current : nullptr;
}

AuthenticationManager* AuthenticationManager::Instance()
{
    Engine::Engine* engine = Engine::Engine::Current();
    return engine ? InstanceIn(*engine) : nullptr;
}

// ---- Start-up and teardown ----

void AuthenticationManager::Awake()
{
    AuthenticationManager* current = InstanceIn(GetEngine());
    if (current && current != this) {
        GetEngine().Destroy(GetGameObject());
        return;
    }
    _instance = this;
    GetEngine().KeepAcrossLoads(GetGameObject());
    InitializeComponents();

    if (!redirectScheme.ends_with("://")) {
        Engine::Log::Warning("[Auth] Fixing redirect scheme format: " + redirectScheme);
        std::string name = redirectScheme;
        while (name.ends_with(':')) name.pop_back();
        redirectScheme = name + "://";
    }

    _deepLinkSubscription
        = GetEngine().GetDeepLinks().Activated.Subscribe(*this, [this](const std::string& url) { OnDeepLinkActivated(url); });
    // Before the restore on purpose: a link that starts the app meets an empty token store.
    std::string launchUrl = GetEngine().GetDeepLinks().AbsoluteUrl();
    if (!launchUrl.empty()) OnDeepLinkActivated(launchUrl);

    TryRestoreAuthenticationState();
}

void AuthenticationManager::OnDestroy()
{
    GetEngine().GetDeepLinks().Activated.Unsubscribe(_deepLinkSubscription);
    _deepLinkSubscription = 0;
}

void AuthenticationManager::InitializeComponents()
{
    _tokenManager = std::make_unique<TokenManager>(GetEngine().GetSecureStorage(), GetEngine().GetWallClock());
    _userDataManager = std::make_unique<UserDataManager>(GetEngine().GetPreferences(), GetEngine().GetWallClock());
}

void AuthenticationManager::TryRestoreAuthenticationState()
{
    bool tokensLoaded = _tokenManager->LoadTokens();
    bool userLoaded = _userDataManager->LoadUserData();
    bool tokensHeld = tokensLoaded || _tokenManager->HasExpiredRefreshableTokens();
    if (tokensHeld && !userLoaded) userLoaded = RebuildUserRecord();
    // The launch link signs in afresh: the stored sign-in is neither refreshed nor announced, so
    // its reply cannot mix with the new one (the new one replaces it whole when it lands).
    if (_exchangesInFlight > 0) return;
    if (tokensLoaded && userLoaded) {
        if (_tokenManager->ShouldRefreshToken()) {
            RefreshToken();
            return;
        }
        // At the end of the frame, so components created in this frame can subscribe first.
        StartRoutine(InvokeEventOnMainThread([this] { OnLoginSuccess.Invoke(); }));
        return;
    }
    // The app was closed past the access token's expiry: the refresh token may still revive it,
    // unless the launch link is signing in afresh (the old sign-in's reply must not replace it).
    if (!tokensLoaded && userLoaded && _tokenManager->HasExpiredRefreshableTokens() && _exchangesInFlight == 0) {
        RefreshToken();
    }
}

// Tokens without the player's record (it was lost or never saved) would sign in an empty
// profile, and an account link would then send an empty id: the record is read again from the
// stored ID token, and without one the player counts as signed out.
bool AuthenticationManager::RebuildUserRecord()
{
    _userDataManager->ExtractUserDataFromIdToken(_tokenManager->IdToken(), _tokenManager->TokenExpiryTime());
    if (_userDataManager->HasUserData()) {
        try {
            _userDataManager->SaveUserData();
        } catch (const std::exception& error) {
            Engine::Log::Warning(std::string("[Auth] Could not save the rebuilt user record: ") + error.what());
        }
        return true;
    }
    Engine::Log::Warning("[Auth] Stored tokens without a user record: signed out");
    _tokenManager->ClearTokens();
    try {
        _tokenManager->ClearSavedTokens();
    } catch (const std::exception& error) {
        Engine::Log::Warning(std::string("[Auth] Could not clear the stored tokens: ") + error.what());
    }
    _userDataManager->ClearUserData();
    return false;
}

Engine::Routine AuthenticationManager::InvokeEventOnMainThread(std::function<void()> action)
{
    co_await Engine::EndOfFrame();
    action();
}

// ---- Public state ----

bool AuthenticationManager::IsAuthenticated() const { return _tokenManager && _tokenManager->IsTokenValid(); }

bool AuthenticationManager::HoldsSignIn() const
{
    return IsAuthenticated() || (_autoRefreshEnabled && _tokenManager && _tokenManager->HasExpiredRefreshableTokens());
}

std::string AuthenticationManager::GetAccessToken() const { return _tokenManager ? _tokenManager->AccessToken() : std::string(); }

std::shared_ptr<const UserData> AuthenticationManager::GetUserData() const
{
    if (IsAuthenticated() && _userDataManager) return _userDataManager->CurrentUser();
    return std::make_shared<const UserData>();
}

Engine::TimeSpan AuthenticationManager::GetTokenTimeRemaining() const
{
    return _tokenManager ? _tokenManager->TimeUntilExpiry() : Engine::TimeSpan::Zero();
}

void AuthenticationManager::SetRefreshThreshold(float seconds)
{
    if (_tokenManager) _tokenManager->SetRefreshThreshold(seconds);
}

// ---- Hosted login ----

std::string AuthenticationManager::TokenEndpoint() const
{
    std::string base = cognitoDomain.find("://") == std::string::npos ? "https://" + cognitoDomain : cognitoDomain;
    while (base.ends_with('/')) base.pop_back();
    return base;
}

std::string AuthenticationManager::LoginUrl() const
{
    // Form-encoded, as the fixed "email+openid+phone" always was: a space goes as "+".
    std::string scopes;
    std::size_t start = 0;
    while ((start = scope.find_first_not_of(' ', start)) != std::string::npos) {
        std::size_t end = std::min(scope.find(' ', start), scope.size());
        scopes += (scopes.empty() ? "" : "+") + Engine::Url::Escape(scope.substr(start, end - start));
        start = end;
    }
    std::string url = TokenEndpoint() + "/login?client_id=" + appClientId + "&response_type=code&scope=" + scopes
        + "&redirect_uri=" + Engine::Url::Escape(RedirectUri()) + "&code_challenge=" + _codeChallenge + "&code_challenge_method=S256";
    // After a sign-out the provider's own session must not sign the next person in unasked.
    if (GetEngine().GetPreferences().GetInt(PROMPT_LOGIN_KEY, 0) == 1) url += "&prompt=login";
    return url;
}

void AuthenticationManager::OpenLoginUI()
{
    GeneratePKCECodes();
    std::string url = LoginUrl();
    try {
        GetEngine().OpenUrl(url);
    } catch (const Engine::UrlOpenError& error) {
        // Without a browser there is no sign-in; the screen hears it like any other failed one.
        Engine::Log::Error(std::string("[Auth] Could not open the login page: ") + error.what());
        OnLoginFailed.Invoke(std::string("Could not open the login page: ") + error.what());
    }
}

// ---- Sign-out ----

void AuthenticationManager::Logout()
{
    // A reply to a refresh or an exchange still on its way must not sign the player in again.
    _signedOutAfter = _tokenRequestCount;
    if (_tokenManager) {
        _tokenManager->ClearTokens();
        try {
            _tokenManager->ClearSavedTokens();
        } catch (const std::exception& error) {
            Engine::Log::Error(std::string("[Auth] Could not clear the saved tokens: ") + error.what());
        }
    }
    if (_userDataManager) {
        _userDataManager->ClearUserData();
        try {
            _userDataManager->ClearSavedUserData();
        } catch (const std::exception& error) {
            Engine::Log::Error(std::string("[Auth] Could not clear the saved user data: ") + error.what());
        }
    }
    ResetRefreshBackOff();
    _signInKept = true; // nothing held, so nothing left unsaved
    Engine::KeyValueStore& preferences = GetEngine().GetPreferences();
    preferences.SetInt(PROMPT_LOGIN_KEY, 1);
    try {
        preferences.Save();
    } catch (const std::exception& error) {
        // Held in memory, so this run's next login still asks; only a restart would not.
        Engine::Log::Warning(std::string("[Auth] Could not save the sign-out for the next login: ") + error.what());
    }
    OnLogout.Invoke();
}

} // namespace Tovra::Samples
