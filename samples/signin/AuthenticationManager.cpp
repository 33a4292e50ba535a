#include "signin/AuthenticationManager.h"

#include "signin/AccountLinkApproval.h"
#include "signin/AuthPopup.h"
#include "signin/LogText.h"
#include "signin/TokenResponse.h"
#include "signin/Utf8Text.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/gui/Canvas.h>
#include <tovra/engine/gui/CanvasScaler.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/net/UrlError.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>
#include <utility>

namespace Tovra::Samples {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The query of a link that need not be an absolute URI: after the first "?" before any "#", up
// to the "#" (a "?" inside the fragment starts no query).
std::string QueryOf(const std::string& url)
{
    std::string_view beforeFragment = std::string_view(url).substr(0, url.find('#'));
    std::size_t mark = beforeFragment.find('?');
    if (mark == std::string_view::npos) return {};
    return std::string(beforeFragment.substr(mark + 1));
}

// A query value percent-decoded, or as written when it does not decode to UTF-8 text (a stray
// "%", an escaped byte that is no character): like the platforms' unescaping, a broken escape
// costs only itself, not the whole link.
std::string UnescapedValue(std::string_view raw, bool plusAsSpace)
{
    try {
        // A broken "%" stays as written, and only it: the escapes around it are still decoded.
        std::string value = Engine::Url::UnescapeLenient(raw, plusAsSpace);
        if (IsUtf8Text(value)) return value;
    } catch (const Engine::UrlError&) {
    }
    // A link that holds raw bytes which are no UTF-8 is read like any text decoder would.
    return AsUtf8Text(std::string(raw));
}

// Counts a running code exchange for as long as its routine frame lives (it also goes when the
// manager's object is destroyed mid-exchange).
class ExchangeCount {
public:
    explicit ExchangeCount(int& count)
        : count(count)
    {
        ++count;
    }
    ~ExchangeCount() { --count; }
    ExchangeCount(const ExchangeCount&) = delete;
    ExchangeCount& operator=(const ExchangeCount&) = delete;

private:
    int& count;
};

} // namespace

// Reads empty once the manager's object is destroyed or its engine is gone.
Engine::WeakRef<AuthenticationManager> AuthenticationManager::_instance;

AuthenticationManager::AuthenticationManager()
    : appClientId(GetEngine().GetSettings().GetString("signin.app_client_id"))
    , cognitoDomain(GetEngine().GetSettings().GetString("signin.cognito_domain"))
    , redirectScheme(GetEngine().GetSettings().GetString("signin.redirect_scheme", "tovrademo://"))
    , redirectHost(GetEngine().GetSettings().GetString("signin.redirect_host", "callback"))
    , apiKey(GetEngine().GetSettings().GetString("api.key"))
{
}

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

    _deepLinkSubscription =
        GetEngine().GetDeepLinks().Activated.Subscribe(*this, [this](const std::string& url) { OnDeepLinkActivated(url); });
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
        _refreshExpiredSignIn = true;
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

std::string AuthenticationManager::GetAccessToken() const
{
    return _tokenManager ? _tokenManager->AccessToken() : std::string();
}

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

void AuthenticationManager::OpenLoginUI()
{
    GeneratePKCECodes();
    std::string url = TokenEndpoint() + "/login?client_id=" + appClientId +
                      "&response_type=code&scope=email+openid+phone&redirect_uri=" + Engine::Url::Escape(RedirectUri()) +
                      "&code_challenge=" + _codeChallenge + "&code_challenge_method=S256";
    try {
        GetEngine().OpenUrl(url);
    } catch (const Engine::UrlOpenError& error) {
        // Without a browser there is no sign-in; the screen hears it like any other failed one.
        Engine::Log::Error(std::string("[Auth] Could not open the login page: ") + error.what());
        OnLoginFailed.Invoke(std::string("Could not open the login page: ") + error.what());
    }
}

void AuthenticationManager::GeneratePKCECodes()
{
    _codeVerifier = GenerateRandomString(CODE_VERIFIER_LENGTH);
    auto digest = Engine::Crypto::Sha256(_codeVerifier);
    _codeChallenge = Base64UrlEncode(std::vector<std::uint8_t>(digest.begin(), digest.end()));
    Engine::KeyValueStore& secure = GetEngine().GetSecureStorage();
    secure.SetString(PKCE_CODE_VERIFIER_KEY, _codeVerifier);
    try {
        secure.Save();
    } catch (const std::exception& error) {
        // Still held in memory, so a redirect in this run completes; only a restart would lose it.
        Engine::Log::Warning(std::string("[Auth] Could not save the PKCE code verifier: ") + error.what());
    }
}

std::string AuthenticationManager::GenerateRandomString(int length)
{
    const std::string_view alphabet = CODE_VERIFIER_ALPHABET;
    std::vector<std::uint8_t> bytes = Engine::Crypto::RandomBytes(static_cast<std::size_t>(std::max(length, 0)));
    std::string text;
    text.reserve(bytes.size());
    for (std::uint8_t byte : bytes) text += alphabet[byte % alphabet.size()];
    return text;
}

std::string AuthenticationManager::Base64UrlEncode(const std::vector<std::uint8_t>& input)
{
    return Engine::Crypto::Base64UrlEncode(input);
}

// ---- Deep links ----

void AuthenticationManager::OnDeepLinkActivated(const std::string& url)
{
    try {
        Engine::UrlParts uri = Engine::Url::Parse(url);
        if (IsAccountLink(uri)) {
            StartRoutine(HandleTovraLoginCallback(url));
            return;
        }
        HandleCognitoCallback(uri);
    } catch (const std::exception& error) {
        std::string message = error.what();
        Engine::Log::Error("[Auth] Error processing deep link: " + message);
        ShowPopup("Error", "Authentication error: " + message);
        OnLoginFailed.Invoke("Deep link error: " + message);
    }
}

// An account link is one of the app's own links with "tovra/login" in its host and path; the
// same words in a query or fragment (or on another scheme) make no link of it.
bool AuthenticationManager::IsAccountLink(const Engine::UrlParts& uri) const
{
    std::string_view scheme = redirectScheme;
    if (scheme.ends_with("://")) scheme.remove_suffix(3);
    return EqualsIgnoringCase(uri.scheme, scheme) && (uri.host + uri.path).find("tovra/login") != std::string::npos;
}

bool AuthenticationManager::IsLoginRedirect(const Engine::UrlParts& uri) const
{
    std::string_view scheme = redirectScheme;
    if (scheme.ends_with("://")) scheme.remove_suffix(3);
    return EqualsIgnoringCase(uri.scheme, scheme) && EqualsIgnoringCase(uri.host, redirectHost);
}

void AuthenticationManager::HandleCognitoCallback(const Engine::UrlParts& uri)
{
    std::map<std::string, std::string> parameters;
    if (IsLoginRedirect(uri)) {
        std::string_view query = uri.query;
        while (query.starts_with('?')) query.remove_prefix(1);
        // The provider builds the redirect's query as a form: "+" is a space there.
        parameters = ParseQueryString(std::string(query), true);
    }

    if (auto code = parameters.find("code"); code != parameters.end()) {
        std::string verifier = GetEngine().GetSecureStorage().GetString(PKCE_CODE_VERIFIER_KEY, "");
        if (verifier.empty()) {
            Engine::Log::Error("[Auth] Code verifier not found");
            OnLoginFailed.Invoke("Code verifier not found");
            return;
        }
        StartRoutine(ExchangeAuthCodeForTokens(code->second, std::move(verifier)));
    } else if (auto error = parameters.find("error"); error != parameters.end()) {
        auto described = parameters.find("error_description");
        std::string description = described != parameters.end() ? described->second : "Unknown error";
        Engine::Log::Error("[Auth] OAuth error: " + error->second + " - " + description);
        OnLoginFailed.Invoke(description);
    } else {
        Engine::Log::Error("[Auth] Invalid OAuth callback");
        OnLoginFailed.Invoke("Invalid callback URL format");
    }
}

std::map<std::string, std::string> AuthenticationManager::ParseQueryString(const std::string& query, bool plusAsSpace)
{
    std::map<std::string, std::string> parameters;
    if (query.empty()) return parameters;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        std::string_view piece = std::string_view(query).substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        // At the first "=": a value may itself hold "=" (padded base64 codes do).
        std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            parameters[std::string(piece.substr(0, equals))] = UnescapedValue(piece.substr(equals + 1), plusAsSpace);
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return parameters;
}

// ---- Token endpoint ----

std::unique_ptr<Engine::HttpRequest> AuthenticationManager::SendTokenForm(std::vector<std::pair<std::string, std::string>> fields,
                                                                          std::string& sendError)
{
    try {
        auto request = std::make_unique<Engine::HttpRequest>(GetEngine().GetHttp(), Engine::HttpMethod::Post,
                                                             TokenEndpoint() + "/oauth2/token");
        request->SetHeader("Content-Type", "application/x-www-form-urlencoded");
        request->SetForm(std::move(fields));
        request->Send();
        return request;
    } catch (const std::exception& error) {
        sendError = error.what();
        return nullptr;
    }
}

bool AuthenticationManager::StillCurrent(std::uint64_t generation) const
{
    if (generation == _signInGeneration) return true;
    Engine::Log::Warning("[Auth] Dropped a token reply: a newer sign-in or a sign-out came after its request");
    return false;
}

Engine::Routine AuthenticationManager::ExchangeAuthCodeForTokens(std::string authCode, std::string codeVerifier)
{
    ExchangeCount running(_exchangesInFlight);
    // A new sign-in: replies to anything started before it are stale.
    const std::uint64_t generation = ++_signInGeneration;
    std::string sendError;
    std::unique_ptr<Engine::HttpRequest> request = SendTokenForm({{"grant_type", "authorization_code"},
                                                                  {"client_id", appClientId},
                                                                  {"code", std::move(authCode)},
                                                                  {"redirect_uri", RedirectUri()},
                                                                  {"code_verifier", std::move(codeVerifier)}},
                                                                 sendError);
    if (!request) {
        Engine::Log::Error("[Auth] Token exchange failed: " + sendError);
        OnLoginFailed.Invoke("Token exchange failed: " + sendError);
        co_return;
    }

    co_await *request;
    if (!StillCurrent(generation)) co_return;

    if (request->Result() == Engine::HttpResult::Success) {
        try {
            auto reply = Engine::Json::Deserialize<TokenResponse>(request->Body());
            if (reply.access_token.empty()) throw std::runtime_error("the reply carries no access_token");
            _tokenManager->SetTokens(reply.access_token, reply.id_token, reply.refresh_token, reply.expires_in);
            ResetRefreshBackOff();
            _userDataManager->ExtractUserDataFromIdToken(reply.id_token, _tokenManager->TokenExpiryTime());
            _tokenManager->SaveTokens();
            _userDataManager->SaveUserData();
            OnLoginSuccess.Invoke();
        } catch (const std::exception& error) {
            std::string message = WithoutInputEcho(error.what());
            Engine::Log::Error("[Auth] Error processing token response: " + message);
            OnLoginFailed.Invoke("Token processing error: " + message);
        }
    } else {
        std::string error = request->Error();
        Engine::Log::Error("[Auth] Token exchange failed: " + error);
        OnLoginFailed.Invoke("Token exchange failed: " + error);
    }
    request.reset();
}

double AuthenticationManager::FrameSeconds() const { return GetEngine().Time().time; }

void AuthenticationManager::Update()
{
    if (!_autoRefreshEnabled || _refreshInProgress || !_tokenManager) return;
    if (FrameSeconds() < _nextRefreshAttemptTime) return;
    // A sign-in under way wins whole: the old one is neither refreshed nor revived meanwhile.
    if (_exchangesInFlight > 0) return;
    // A token that expired while the app ran (or while it was closed) is refreshed like one
    // about to expire, as long as its refresh token is held.
    if (_tokenManager->ShouldRefreshToken() || _tokenManager->HasExpiredRefreshableTokens()) {
        RefreshToken();
    }
}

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
    _refreshInProgress = true;
    StartRoutine(RequestTokenRefresh());
}

void AuthenticationManager::ResetRefreshBackOff()
{
    _refreshExpiredSignIn = false;
    _refreshRetryDelay = FIRST_RETRY_DELAY_SECONDS;
    _nextRefreshAttemptTime = 0;
}

void AuthenticationManager::NoteRefreshFailure()
{
    _nextRefreshAttemptTime = FrameSeconds() + _refreshRetryDelay;
    _refreshRetryDelay = std::min(_refreshRetryDelay * 2, MAX_RETRY_DELAY_SECONDS);
}

Engine::Routine AuthenticationManager::RequestTokenRefresh()
{
    const std::uint64_t generation = _signInGeneration;
    std::string sendError;
    std::unique_ptr<Engine::HttpRequest> request = SendTokenForm(
        {{"grant_type", "refresh_token"}, {"client_id", appClientId}, {"refresh_token", _tokenManager->RefreshToken()}},
        sendError);
    if (!request) {
        _refreshInProgress = false;
        Engine::Log::Error("[Auth] Token refresh failed: " + sendError);
        NoteRefreshFailure();
        co_return;
    }

    co_await *request;
    _refreshInProgress = false;
    if (!StillCurrent(generation)) co_return;

    if (request->Result() == Engine::HttpResult::Success) {
        try {
            auto reply = Engine::Json::Deserialize<TokenResponse>(request->Body());
            if (reply.access_token.empty()) throw std::runtime_error("the reply carries no access_token");
            _tokenManager->UpdateTokens(reply.access_token, reply.id_token, reply.expires_in, reply.refresh_token);
            // Valid again from here on: should saving fail below, a later expiry must not be
            // revived by the start-up rule.
            _refreshExpiredSignIn = false;
            if (!reply.id_token.empty()) {
                _userDataManager->ExtractUserDataFromIdToken(reply.id_token, _tokenManager->TokenExpiryTime());
            }
            _tokenManager->SaveTokens();
            _userDataManager->SaveUserData();
            ResetRefreshBackOff();
            OnLoginSuccess.Invoke();
        } catch (const std::exception& error) {
            Engine::Log::Error("[Auth] Error processing refresh response: " + WithoutInputEcho(error.what()));
            NoteRefreshFailure();
        }
    } else {
        Engine::Log::Error("[Auth] Token refresh failed: " + request->Error());
        long status = request->ResponseCode();
        if (status == 400 || status == 401) {
            Engine::Log::Warning("[Auth] Refresh token invalid, logging out");
            Logout();
        } else {
            NoteRefreshFailure();
        }
    }
    request.reset();
}

// ---- Sign-out ----

void AuthenticationManager::Logout()
{
    // A reply to a refresh or an exchange still on its way must not sign the player in again.
    ++_signInGeneration;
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
    OnLogout.Invoke();
}

// ---- Account-link approval ----

std::unique_ptr<Engine::HttpRequest> AuthenticationManager::SendApproval(const std::string& url)
{
    std::map<std::string, std::string> parameters = ParseQueryString(QueryOf(url));
    auto code = parameters.find("code");
    if (code == parameters.end()) {
        Engine::Log::Error("[Auth] No code found in Tovra login URL");
        OnLoginFailed.Invoke("Invalid Tovra login callback");
        return nullptr;
    }
    if (!IsAuthenticated()) {
        Engine::Log::Error("[Auth] User not authenticated for Tovra login");
        ShowPopup("Authentication Required", "Please login first to proceed with Tovra login.");
        OnLoginFailed.Invoke("User not authenticated");
        return nullptr;
    }
    std::shared_ptr<const UserData> user = GetUserData();
    AccountLinkApproval body;
    body.code = code->second;
    body.user.id = user->UserId;
    body.user.email = user->Email;

    auto request = std::make_unique<Engine::HttpRequest>(GetEngine().GetHttp(), Engine::HttpMethod::Post,
                                                         Core::TovraConstants::RootUrlTest() + APPROVAL_PATH);
    request->SetBody(Engine::Json::Serialize(body));
    request->SetHeader("Content-Type", "application/json");
    request->SetHeader("x-tovra-api-key", apiKey);
    request->Send();
    return request;
}

Engine::Routine AuthenticationManager::HandleTovraLoginCallback(std::string url)
{
    std::unique_ptr<Engine::HttpRequest> request;
    std::string failure;
    bool failed = false;
    try {
        request = SendApproval(url);
    } catch (const std::exception& error) {
        failure = error.what();
        failed = true;
        request.reset();
    }

    if (request) {
        co_await *request;
        try {
            if (request->Result() == Engine::HttpResult::Success) {
                ShowPopup("Account Linked", "Account linked successfully. Navigate back to the web shop.", true);
                OnLoginSuccess.Invoke();
            } else {
                std::string error = request->Error();
                Engine::Log::Error("[Auth] Tovra login failed: " + error);
                ShowPopup("Login Failed", "Tovra login failed: " + error);
                OnLoginFailed.Invoke("Tovra login failed: " + error);
            }
        } catch (const std::exception& error) {
            failure = error.what();
            failed = true;
        }
        request.reset();
    }

    if (failed) {
        Engine::Log::Error("[Auth] Tovra login exception: " + failure);
        ShowPopup("Login Failed", "Tovra login failed: " + failure);
        OnLoginFailed.Invoke("Tovra login failed: " + failure);
    }
}

// ---- Feedback ----

void AuthenticationManager::ShowPopup(const std::string& title, const std::string& message, bool withConfetti)
{
    auto& popup = GetEngine().CreateGameObject("AuthPopup").AddComponent<AuthPopup>();
    popup.Show(title, message);
    if (withConfetti) CreateConfettiEffect();
}

void AuthenticationManager::CreateConfettiEffect()
{
    Engine::GameObject& system = GetEngine().CreateGameObject("ConfettiSystem");
    auto& canvas = system.AddComponent<Engine::Canvas>();
    canvas.renderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
    canvas.sortingOrder = 1000;
    auto& scaler = system.AddComponent<Engine::CanvasScaler>();
    scaler.uiScaleMode = Engine::CanvasScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1920, 1080};

    for (int index = 0; index < CONFETTI_EMITTERS; ++index) {
        Engine::GameObject& emitter = GetEngine().CreateGameObject("ConfettiEmitter_" + std::to_string(index));
        emitter.SetParent(&system);
        ConfigureConfettiParticles(emitter.AddComponent<Engine::ParticleSystem>(), index);
    }
    GetEngine().Destroy(system, CONFETTI_LIFETIME_SECONDS);
}

void AuthenticationManager::ConfigureConfettiParticles(Engine::ParticleSystem& confetti, int index)
{
    confetti.main.startLifetime = 4;
    confetti.main.startSpeed = 300;
    confetti.main.startSize = 20;
    confetti.main.startColor = GetConfettiColor(index);
    confetti.main.maxParticles = 40;
    confetti.emission.rateOverTime = 0;
    Engine::ParticleBurst first;
    first.time = index * 0.1;
    first.count = 20;
    first.cycleCount = 1;
    Engine::ParticleBurst second;
    second.time = index * 0.1 + 0.3;
    second.count = 25;
    second.cycleCount = 1;
    confetti.emission.bursts = {first, second};
    // Spread along the lower part of the screen, so the bursts rise across it.
    const Engine::Screen& screen = GetEngine().GetScreen();
    confetti.position = {static_cast<float>(screen.width) * static_cast<float>(index + 1) / (CONFETTI_EMITTERS + 1),
                         static_cast<float>(screen.height) * 0.8f};
    confetti.Play();
}

Engine::Color AuthenticationManager::GetConfettiColor(int index)
{
    static constexpr Engine::Color COLORS[] = {
        {1, 0.92156863f, 0.015686275f, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    int slot = ((index % 5) + 5) % 5;
    return COLORS[slot];
}

} // namespace Tovra::Samples
