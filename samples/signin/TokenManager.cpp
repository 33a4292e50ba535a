/*
 * Keeps one token set in memory, judges it against the clock anew at each question, and copies it
 * to or from the key-value store on request. Setting or updating tokens does not store them; a
 * separate SaveTokens call does. Expired tokens stay in their members while the getters for the
 * access and ID tokens answer empty, which lets an expired set still be recognised and refreshed.
 */
#include "signin/TokenManager.h"

#include <tovra/engine/core/Log.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Tovra::Samples {

namespace {

// A signed decimal with optional white space around it; nothing else.
std::optional<std::int64_t> ParseTicks(std::string_view text)
{
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // from_chars takes "-" but not "+".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this, "+-5" would lose its plus and then be read as -5.
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits sets error, and trailing text as in "12x" stops end short of
    // the last character; both are refused rather than read in part.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

} // namespace

TokenManager::TokenManager(Engine::KeyValueStore& secureStorage, const Engine::WallClock& clock)
    : _store(secureStorage)
    , _clock(clock)
{}

Engine::DateTime TokenManager::Now() const { return _clock.NowLocal(); }

std::string TokenManager::AccessToken() const { return IsTokenValid() ? _accessToken : std::string(); }

std::string TokenManager::IdToken() const { return IsTokenValid() ? _idToken : std::string(); }

// With the minimum as first argument, a NaN also yields the minimum, because the comparison inside
// std::max is then false.
void TokenManager::SetRefreshThreshold(float seconds) { _tokenRefreshThreshold = std::max(MIN_REFRESH_THRESHOLD, seconds); }

Engine::TimeSpan TokenManager::TimeUntilExpiry() const { return IsTokenValid() ? _tokenExpiryTime - Now() : Engine::TimeSpan::Zero(); }

// At the exact instant of expiry the token already counts as expired.
bool TokenManager::IsTokenValid() const { return !_accessToken.empty() && Now() < _tokenExpiryTime; }

bool TokenManager::ShouldRefreshToken() const
{
    if (!IsTokenValid() || _refreshToken.empty()) return false;
    // A token is never due right after it was issued: one that lives at most twice the
    // threshold falls due at half its life (a 300 s token at 150 s), not at once.
    double lead = static_cast<double>(_tokenRefreshThreshold);
    // Both rules meet at the boundary: with a threshold of 300, a 600 s token gets a lead of 300
    // either way, and a 400 s token gets 200. A lifetime of 0 means unknown and leaves the
    // threshold as the lead.
    if (_issuedLifetimeSeconds > 0 && _issuedLifetimeSeconds <= 2 * lead) lead = _issuedLifetimeSeconds / 2.0;
    return (_tokenExpiryTime - Now()).TotalSeconds() < lead;
}

bool TokenManager::HasExpiredRefreshableTokens() const
{
    // Reads the members, not AccessToken(), which is empty once the token has expired. The negated
    // comparison mirrors IsTokenValid, so the instant of expiry belongs to this side.
    return !_accessToken.empty() && !_refreshToken.empty() && !(Now() < _tokenExpiryTime);
}

void TokenManager::SetTokens(std::string accessToken, std::string idToken, std::string refreshToken, int expiresInSeconds)
{
    // Worked out before any member changes, so an exception here would leave the held set whole. A
    // lifetime of 0 or less gives a token that is expired at once.
    Engine::DateTime expiry = Now().AddSeconds(expiresInSeconds);
    _accessToken = std::move(accessToken);
    _idToken = std::move(idToken);
    // Replaced even by an empty value, unlike in UpdateTokens: a refresh token from an earlier
    // sign-in must not survive into a new one.
    _refreshToken = std::move(refreshToken);
    _tokenExpiryTime = expiry;
    _issuedLifetimeSeconds = std::max(expiresInSeconds, 0);
}

void TokenManager::UpdateTokens(std::string accessToken, std::string idToken, int expiresInSeconds, std::string rotatedRefreshToken)
{
    Engine::DateTime expiry = Now().AddSeconds(expiresInSeconds);
    _accessToken = std::move(accessToken);
    if (!idToken.empty()) _idToken = std::move(idToken);
    if (!rotatedRefreshToken.empty()) _refreshToken = std::move(rotatedRefreshToken);
    _tokenExpiryTime = expiry;
    // Follows the newest access token, so the half-life rule in ShouldRefreshToken measures the
    // token now held and not the one it replaced.
    _issuedLifetimeSeconds = std::max(expiresInSeconds, 0);
}

void TokenManager::ClearTokens()
{
    _accessToken.clear();
    _idToken.clear();
    _refreshToken.clear();
    _tokenExpiryTime = Engine::DateTime();
    _issuedLifetimeSeconds = 0;
}

void TokenManager::SaveTokens()
{
    if (_accessToken.empty() || _idToken.empty()) {
        Engine::Log::Warning("[TokenManager] Cannot save incomplete token set");
        return;
    }
    _store.SetString(KEY_ACCESS_TOKEN, _accessToken);
    _store.SetString(KEY_ID_TOKEN, _idToken);
    // May be empty, and is written all the same: LoadTokens requires this key to exist, so leaving
    // it out would make the whole stored set unreadable.
    _store.SetString(KEY_REFRESH_TOKEN, _refreshToken);
    _store.SetString(KEY_TOKEN_EXPIRY, std::to_string(_tokenExpiryTime.Ticks()));
    _store.SetString(KEY_TOKEN_LIFETIME, std::to_string(_issuedLifetimeSeconds));
    _store.Save();
}

bool TokenManager::LoadTokens()
{
    // All required keys are checked before the first member is assigned, which is what keeps
    // memory untouched on this path. The lifetime key is not among them because a set without it
    // still loads.
    for (const char* key : {KEY_ACCESS_TOKEN, KEY_ID_TOKEN, KEY_REFRESH_TOKEN, KEY_TOKEN_EXPIRY}) {
        if (!_store.HasKey(key)) return false;
    }
    _accessToken = _store.GetString(KEY_ACCESS_TOKEN, "");
    _idToken = _store.GetString(KEY_ID_TOKEN, "");
    _refreshToken = _store.GetString(KEY_REFRESH_TOKEN, "");

    std::optional<std::int64_t> ticks = ParseTicks(_store.GetString(KEY_TOKEN_EXPIRY, "0"));
    // An integer outside the calendar (negative, past 9999) is as unreadable as letters.
    if (ticks && (*ticks < 0 || *ticks > Engine::DateTime::MaxTicks)) ticks.reset();
    if (!ticks) {
        Engine::Log::Error("[TokenManager] Failed to parse token expiry time");
        // The three token members were already overwritten above; left in place, they would be
        // paired with whatever expiry was held before.
        ClearTokens();
        return false;
    }
    _tokenExpiryTime = Engine::DateTime::FromTicks(*ticks);
    // Optional: a set saved before it was kept, or one whose value is unreadable, falls due by
    // the threshold alone.
    std::optional<std::int64_t> lifetime = ParseTicks(_store.GetString(KEY_TOKEN_LIFETIME, ""));
    // The upper bound keeps the cast to int in range. Missing, zero, negative or oversized values
    // all become 0, the mark for an unknown lifetime.
    _issuedLifetimeSeconds = lifetime && *lifetime > 0 && *lifetime <= INT32_MAX ? static_cast<int>(*lifetime) : 0;
    // On false the expired set stays loaded, so HasExpiredRefreshableTokens can still report it
    // when it holds a refresh token.
    return IsTokenValid();
}

void TokenManager::ClearSavedTokens()
{
    // The optional lifetime key goes too, so no part of the set stays behind in the store.
    for (const char* key : {KEY_ACCESS_TOKEN, KEY_ID_TOKEN, KEY_REFRESH_TOKEN, KEY_TOKEN_EXPIRY, KEY_TOKEN_LIFETIME}) _store.DeleteKey(key);
    _store.Save();
}

} // namespace Tovra::Samples
