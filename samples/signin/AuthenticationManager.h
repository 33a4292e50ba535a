#pragma once

#include "signin/TokenManager.h"
#include "signin/UserData.h"
#include "signin/UserDataManager.h"

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/core/Event.h>
#include <tovra/engine/net/HttpCall.h>
#include <tovra/engine/net/Url.h>
#include <tovra/engine/particles/ParticleSystem.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/time/TimeSpan.h>
#include <tovra/engine/types/Color.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Samples {

/// The sample app's sign-in service: hosted login with the OAuth 2.0 code flow and PKCE (S256)
/// in the system browser, the token exchange, restore at start-up, refresh before expiry,
/// sign-out, and the account-link approvals the web shop sends back as deep links.
///
/// Model: one live manager per engine, on a scene object kept across screen loads; a later copy
/// destroys its own object at creation. It owns a TokenManager (secure storage) and a
/// UserDataManager (preferences) and is their only user. At creation it subscribes to deep
/// links, handles the launch URL first (so a link that starts the app meets an empty token
/// store), then restores a stored sign-in. Deep links containing "tovra/login" are account-link
/// approvals; links to redirectScheme + redirectHost are login redirects; anything else is
/// refused. The PKCE verifier of the latest attempt lives in secure storage so a redirect that
/// restarts the app still completes; it goes once its exchange starts, so a redirect delivered
/// twice is exchanged once. After a sign-out the next login asks the provider for the
/// credentials again (prompt=login). ID tokens from the token endpoint must name this client
/// in "aud", carry an "exp" still ahead, and the "iss" of setting signin.issuer when it is set.
///
/// Token replies: a refresh reply is dropped only when a sign-out or a newer successful sign-in
/// came after its request (an exchange that fails changes nothing); an exchange reply also
/// when an exchange started later has already signed someone in. Token requests go out on a
/// connection of their own, so the transport never sends one twice.
///
/// Refresh: each frame, while auto refresh is on and no refresh runs, a refresh starts once the
/// token store says it is due. One refresh runs at a time. A failure other than 400/401 waits
/// before the next automatic attempt (1 s, doubling to 60 s, reset by a success; frame time);
/// 400/401 signs the player out. A refresh reply may rotate the refresh token and may leave the
/// ID token out (the held one is kept). A stored sign-in whose access token expired while the
/// app was closed is refreshed at start-up; until that succeeds the player counts as signed out.
///
/// Requests, popups and confetti belong to the manager's object: its routines end with it.
/// Tokens, the verifier and the API key never reach the log. Main thread only.
class AuthenticationManager : public Engine::Component {
public:
    static constexpr const char* PKCE_CODE_VERIFIER_KEY = "PKCE_CODE_VERIFIER";
    static constexpr int CODE_VERIFIER_LENGTH = 64;
    static constexpr const char* CODE_VERIFIER_ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
    static constexpr const char* APPROVAL_PATH = "/sdk/custom_login/approve";
    static constexpr const char* DEFAULT_SCOPE = "email openid phone";
    /// Preference set by Logout() and cleared by the next sign-in: the login asks the provider
    /// for the player's credentials again (prompt=login) instead of taking its remembered session.
    static constexpr const char* PROMPT_LOGIN_KEY = "AUTH_PROMPT_LOGIN";
    static constexpr double FIRST_RETRY_DELAY_SECONDS = 1.0;
    static constexpr double MAX_RETRY_DELAY_SECONDS = 60.0;
    static constexpr double CONFETTI_LIFETIME_SECONDS = 5.0;
    static constexpr int CONFETTI_EMITTERS = 5;

    /// Reads the settings' defaults from the engine it is created in.
    AuthenticationManager();

    /// The live manager of the current engine, or null. Owned by its scene object.
    static AuthenticationManager* Instance();

    /// Hosted-login app client id (setting "signin.app_client_id").
    std::string appClientId;
    /// Hosted-login domain (setting "signin.cognito_domain"); "https://" is put in front unless
    /// it names its own scheme.
    std::string cognitoDomain;
    /// The app's URL scheme with "://" (setting "signin.redirect_scheme", "tovrademo://").
    std::string redirectScheme;
    /// The redirect's host (setting "signin.redirect_host", "callback").
    std::string redirectHost;
    /// The scopes the login asks for, space-separated (setting "signin.scope", "email openid
    /// phone"); a provider hands out refresh tokens only for some ("offline_access").
    std::string scope;
    /// The "iss" an ID token must carry (setting "signin.issuer"); "" checks no issuer.
    std::string issuer;

    /// Raised after a sign-in, a restore, a refresh and an approved account link.
    Engine::Event<> OnLoginSuccess;
    /// Raised with a message for the player when a sign-in step fails.
    Engine::Event<const std::string&> OnLoginFailed;
    /// Raised at the end of Logout().
    Engine::Event<> OnLogout;

    /// The shop's API key the account-link approval sends (setting "api.key"); never logged.
    std::string apiKey;

    /// Whether a valid access token is held.
    bool IsAuthenticated() const;
    /// Whether a sign-in is still held: a valid access token, or an expired one that the
    /// automatic refresh may yet revive (its refresh token held, not refused, auto refresh on).
    /// A screen that showed the player signed in keeps doing so while this holds.
    bool HoldsSignIn() const;
    /// False while the sign-in held could not be saved (a full disk): it lasts until the app
    /// closes, and a screen should say so. True again once a save succeeds or nobody is signed in.
    bool IsSignInKept() const { return _signInKept; }
    /// The access token while valid, else "". A secret: callers must not log it.
    std::string GetAccessToken() const;
    /// The current profile while signed in, else a new empty record. Shared and never changed.
    std::shared_ptr<const UserData> GetUserData() const;
    /// Time until the access token expires (zero when not signed in).
    Engine::TimeSpan GetTokenTimeRemaining() const;
    /// Starts a sign-in: a new PKCE pair, the verifier stored, the hosted login opened. When the
    /// browser cannot be started, logs it and raises OnLoginFailed.
    void OpenLoginUI();
    /// Forgets the sign-in in memory and storage and raises OnLogout.
    void Logout();
    /// Starts a refresh now (or lets the running one go on) when signed in with a refresh token;
    /// false with a warning otherwise.
    bool ForceRefreshToken();
    /// Lets or stops the per-frame check start refreshes.
    void SetAutoRefresh(bool enabled) { _autoRefreshEnabled = enabled; }
    /// How long before expiry a refresh becomes due (at least 60 s).
    void SetRefreshThreshold(float seconds);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    static AuthenticationManager* InstanceIn(Engine::Engine& engine);

    void InitializeComponents();
    void TryRestoreAuthenticationState();
    void GeneratePKCECodes();
    static std::string GenerateRandomString(int length);
    static std::string Base64UrlEncode(const std::vector<std::uint8_t>& input);
    void OnDeepLinkActivated(const std::string& url);
    Engine::Routine HandleTovraLoginCallback(std::string url);
    /// What approves an account link, or nothing (the reason logged and told) when it cannot be approved.
    std::optional<Engine::HttpCallParts> ApprovalFor(const std::string& url);
    void HandleCognitoCallback(const Engine::UrlParts& uri);
    Engine::Routine ExchangeAuthCodeForTokens(std::string authCode, std::string codeVerifier);
    Engine::Routine RequestTokenRefresh();
    void RefreshToken();
    /// Splits a query at "&" and each piece at its first "="; values are percent-decoded (a broken
    /// escape kept as written), and "+" is a space when `plusAsSpace` (form-built queries).
    static std::map<std::string, std::string> ParseQueryString(const std::string& query, bool plusAsSpace = false);
    Engine::Routine InvokeEventOnMainThread(std::function<void()> action);
    void ShowPopup(const std::string& title, const std::string& message, bool withConfetti = false);
    void CreateConfettiEffect();
    void ConfigureConfettiParticles(Engine::ParticleSystem& confetti, int index);
    static Engine::Color GetConfettiColor(int index);

    std::string TokenEndpoint() const;
    /// The hosted login's address for the current PKCE pair.
    std::string LoginUrl() const;
    /// Throws std::runtime_error naming the claim when `idToken` fails IdTokenCheck.
    void CheckIdToken(const std::string& idToken) const;
    /// Drops the sign-out mark once someone signed in again.
    void ForgetSignOut();
    std::string RedirectUri() const { return redirectScheme + redirectHost; }
    std::string_view AppScheme() const;
    bool IsLoginRedirect(const Engine::UrlParts& uri) const;
    bool IsAccountLink(const Engine::UrlParts& uri) const;
    /// Reads the player's record from the stored ID token; false (and signed out) without one.
    bool RebuildUserRecord();
    /// Posts a form to the token endpoint; a form that cannot be sent ends the call unsent.
    Engine::HttpCall SendTokenForm(Engine::HttpCallParts::Fields fields);
    void NoteRefreshFailure();
    void ResetRefreshBackOff();
    double FrameSeconds() const;

    std::unique_ptr<TokenManager> _tokenManager;
    std::unique_ptr<UserDataManager> _userDataManager;
    std::string _codeVerifier;
    std::string _codeChallenge;
    bool _refreshInProgress = false;
    bool _autoRefreshEnabled = true;

    /// Frame time before which no automatic refresh starts (after a failure).
    double _nextRefreshAttemptTime = 0;
    /// The wait after the next failure.
    double _refreshRetryDelay = FIRST_RETRY_DELAY_SECONDS;
    /// Whether the sign-in held was saved (see IsSignInKept).
    bool _signInKept = true;
    /// Saves the tokens and the profile; a failure is logged and leaves the sign-in for this run.
    void KeepSignIn();
    /// Code exchanges running now; no refresh starts meanwhile, so the new sign-in wins whole.
    int _exchangesInFlight = 0;
    /// Numbers the token requests in the order they start (the first is 1).
    std::uint64_t _tokenRequestCount = 0;
    /// The count when the player last signed out: replies to requests up to it are stale.
    std::uint64_t _signedOutAfter = 0;
    /// The count when a sign-in was last applied: a refresh requested up to it refreshed the old one.
    std::uint64_t _signedInAfter = 0;
    /// The number of the exchange whose sign-in was last applied: older exchanges lost.
    std::uint64_t _signInRequest = 0;
    /// Whether the reply to refresh (or exchange) request `number` may still be applied: no
    /// sign-out and no successful newer sign-in came after the request. Logs the drop.
    bool StillCurrent(std::uint64_t number, bool exchange) const;
    /// Takes the stored verifier for the one exchange it serves: gone from memory and storage.
    std::string TakeCodeVerifier();
    Engine::EventToken _deepLinkSubscription = 0;

    static Engine::WeakRef<AuthenticationManager> _instance;
};

} // namespace Tovra::Samples
