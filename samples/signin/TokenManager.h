#pragma once

#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/time/DateTime.h>
#include <tovra/engine/time/TimeSpan.h>
#include <tovra/engine/time/WallClock.h>

#include <string>

namespace Tovra::Samples {

/// Holds the signed-in player's tokens (access, ID, refresh) and the access token's expiry, says
/// whether the sign-in is still valid and whether a refresh is due, and keeps the set across
/// launches.
///
/// Model: a plain object that AuthenticationManager owns; it sends nothing and raises nothing.
/// The expiry is an instant on the local wall clock, compared with that clock's "now" at each
/// call, so moving the device clock moves the validity window. Memory and storage are separate:
/// SetTokens/UpdateTokens/ClearTokens touch memory only, SaveTokens/LoadTokens/ClearSavedTokens
/// the secure storage only. The five "AUTH_" keys belong to this class alone; the expiry is
/// stored as its tick count in decimal, the issued lifetime in seconds. Both the store and the clock are borrowed and must
/// outlive the manager. Main thread only.
class TokenManager {
public:
    static constexpr const char* KEY_ACCESS_TOKEN = "AUTH_ACCESS_TOKEN";
    static constexpr const char* KEY_ID_TOKEN = "AUTH_ID_TOKEN";
    static constexpr const char* KEY_REFRESH_TOKEN = "AUTH_REFRESH_TOKEN";
    static constexpr const char* KEY_TOKEN_EXPIRY = "AUTH_TOKEN_EXPIRY";
    /// The lifetime the access token was issued with, whole seconds in decimal: a restored token
    /// falls due when it would have without the restart. Sets saved without it keep the plain
    /// threshold rule.
    static constexpr const char* KEY_TOKEN_LIFETIME = "AUTH_TOKEN_LIFETIME";
    static constexpr float DEFAULT_REFRESH_THRESHOLD = 300.0f;
    static constexpr float MIN_REFRESH_THRESHOLD = 60.0f;

    /// An empty token set on `secureStorage` (read nothing yet), timed by `clock`.
    TokenManager(Engine::KeyValueStore& secureStorage, const Engine::WallClock& clock);

    /// The access token while the sign-in is valid, else "".
    std::string AccessToken() const;
    /// The ID token while the sign-in is valid, else "".
    std::string IdToken() const;
    /// The refresh token as held, also after the access token expired.
    const std::string& RefreshToken() const { return _refreshToken; }
    /// The access token's expiry as held (the minimum date-time when there is none).
    Engine::DateTime TokenExpiryTime() const { return _tokenExpiryTime; }
    /// Seconds before expiry at which a refresh becomes due.
    float RefreshThreshold() const { return _tokenRefreshThreshold; }
    /// Sets the threshold; values below 60 s become 60 s.
    void SetRefreshThreshold(float seconds);
    /// Time left until expiry while valid, else zero.
    Engine::TimeSpan TimeUntilExpiry() const;

    /// Whether an access token is held and now is strictly before its expiry.
    bool IsTokenValid() const;
    /// Whether the sign-in is valid, a refresh token is held and less than the threshold remains.
    bool ShouldRefreshToken() const;
    /// Whether a complete-looking set is held whose access token has expired while a refresh
    /// token remains: what a start-up after a long pause finds, and what a refresh can revive.
    bool HasExpiredRefreshableTokens() const;

    /// Holds a new set; the expiry becomes now + expiresInSeconds. Memory only.
    void SetTokens(std::string accessToken, std::string idToken, std::string refreshToken, int expiresInSeconds);
    /// Holds a refreshed access token and expiry. An empty idToken keeps the held ID token (a
    /// refresh reply need not carry one); an empty rotatedRefreshToken keeps the held refresh
    /// token, a non-empty one replaces it. Memory only.
    void UpdateTokens(std::string accessToken, std::string idToken, int expiresInSeconds, std::string rotatedRefreshToken = {});
    /// Forgets the held set (memory only).
    void ClearTokens();

    /// Writes the held set to storage and saves it. An incomplete set (no access or no ID token)
    /// is refused with a warning and storage keeps what it had. Throws StorageError when the
    /// storage cannot be written.
    void SaveTokens();
    /// Reads a stored set into memory. False when a key is missing (memory untouched), when the
    /// expiry cannot be read (memory cleared, logged), or when the loaded token has expired
    /// (the loaded values then stay in memory).
    bool LoadTokens();
    /// Deletes the four keys and saves the storage; memory untouched. Throws StorageError when
    /// the storage cannot be written.
    void ClearSavedTokens();

private:
    Engine::DateTime Now() const;

    std::string _accessToken;
    std::string _idToken;
    std::string _refreshToken;
    Engine::DateTime _tokenExpiryTime;
    /// The lifetime the token was issued with, in seconds; 0 when not known (a set saved without it).
    int _issuedLifetimeSeconds = 0;
    float _tokenRefreshThreshold = DEFAULT_REFRESH_THRESHOLD;

    Engine::KeyValueStore& _store;
    const Engine::WallClock& _clock;
};

} // namespace Tovra::Samples
