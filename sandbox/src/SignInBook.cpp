/*
 * Hands out random secrets for authorization codes, refresh tokens and browser cookies, and later
 * finds the grant or session behind each. Only a secret's SHA-256 serves as the key in its book;
 * the secret itself goes to the caller and is not stored. One mutex guards the books and the
 * settings. After KeepIn, issuing, rotating or revoking refresh tokens also saves the whole set
 * through SandboxState.
 */
#include "SignInBook.h"

#include "Codec.h"
#include "SandboxState.h"

#include <sodium.h>

#include <cstdio>
#include <exception>
#include <map>

namespace Tovra::Sandbox {

namespace {

constexpr std::size_t SECRET_BYTES = 32;

} // namespace

SignInBook::SignInBook(std::chrono::seconds tokenLifetime, std::size_t keptCodes, std::size_t keptRefreshTokens, BookClock clock)
    : codes(keptCodes, CODE_LIFETIME, clock)
    , refreshTokens(keptRefreshTokens, REFRESH_LIFETIME, clock)
    , browsers(MAX_BROWSERS, BROWSER_LIFETIME, clock)
    , tokenLifetime(tokenLifetime)
{}

std::string SignInBook::IssueCode(AuthorizationGrant grant)
{
    // The secret and its hash are made before locking, so the mutex is held only while the book
    // changes.
    std::string code = Codec::RandomBase64Url(SECRET_BYTES);
    std::string key = Codec::Sha256Base64Url(code);
    std::lock_guard lock(mutex);
    codes.Add(key, std::move(grant));
    return code;
}

std::optional<AuthorizationGrant> SignInBook::TakeCode(const std::string& code)
{
    std::string key = Codec::Sha256Base64Url(code);
    std::lock_guard lock(mutex);
    // Taken out rather than looked up, so a code can be redeemed once.
    return codes.Take(key);
}

std::string SignInBook::IssueRefreshToken(const SignInSession& session)
{
    std::string token = Codec::RandomBase64Url(SECRET_BYTES);
    std::string key = Codec::Sha256Base64Url(token);
    std::lock_guard lock(mutex);
    refreshTokens.Add(key, session);
    KeepRefreshTokens();
    return token;
}

std::optional<SignInBook::Refreshed> SignInBook::Refresh(const std::string& token)
{
    std::string key = Codec::Sha256Base64Url(token);
    std::lock_guard lock(mutex);
    if (!rotation) {
        const SignInSession* session = refreshTokens.Find(key);
        if (!session) return std::nullopt;
        // Copied while the lock is held, because Find points into the book. The empty newToken
        // tells the caller that the old token stays valid.
        return Refreshed{*session, {}};
    }
    // Under the one lock: two refreshes racing with the same token cannot both win.
    auto session = refreshTokens.Take(key);
    if (!session) return std::nullopt;
    Refreshed refreshed{std::move(*session), Codec::RandomBase64Url(SECRET_BYTES)};
    // The session is copied, not moved, because the caller gets it too.
    refreshTokens.Add(Codec::Sha256Base64Url(refreshed.newToken), refreshed.session);
    KeepRefreshTokens();
    return refreshed;
}

void SignInBook::RevokeRefreshTokens()
{
    std::lock_guard lock(mutex);
    refreshTokens.Clear();
    KeepRefreshTokens();
}

void SignInBook::KeepIn(const SandboxState& state)
{
    // Read before locking, so file access does not hold up other calls. Loaded grants join those
    // already in memory and are not written back until the next change.
    auto grants = state.RefreshGrants();
    std::lock_guard lock(mutex);
    for (auto& [key, session] : grants) refreshTokens.Add(key, std::move(session));
    // Only the address is stored, so `state` must outlive its use by this book.
    kept = &state;
}

// Takes no lock itself: the caller must hold the mutex, so that the saved set matches the book.
void SignInBook::KeepRefreshTokens() const
{
    if (!kept) return;
    std::map<std::string, SignInSession> grants;
    refreshTokens.ForEach([&](const std::string& key, const SignInSession& session) { grants.emplace(key, session); });
    try {
        kept->KeepRefreshGrants(grants);
    } catch (const std::exception& error) {
        // A failed save does not fail the sign-in; the next change writes the full set again and
        // so makes up for it.
        std::fprintf(stderr, "%s (the refresh tokens are kept in memory only)\n", error.what());
    }
}

std::string SignInBook::RememberBrowser(const SignInSession& session)
{
    std::string cookie = Codec::RandomBase64Url(SECRET_BYTES);
    std::string key = Codec::Sha256Base64Url(cookie);
    std::lock_guard lock(mutex);
    browsers.Add(key, session);
    return cookie;
}

std::optional<SignInSession> SignInBook::BrowserSession(const std::string& cookie) const
{
    if (cookie.empty()) return std::nullopt;
    std::string key = Codec::Sha256Base64Url(cookie);
    std::lock_guard lock(mutex);
    const SignInSession* found = browsers.Find(key);
    if (!found) return std::nullopt;
    return *found;
}

void SignInBook::SetRotation(bool on)
{
    std::lock_guard lock(mutex);
    rotation = on;
}

void SignInBook::SetTokenLifetime(std::chrono::seconds lifetime)
{
    std::lock_guard lock(mutex);
    tokenLifetime = lifetime;
}

std::chrono::seconds SignInBook::TokenLifetime() const
{
    std::lock_guard lock(mutex);
    return tokenLifetime;
}

// Derived from the email alone, so the same address gets the same subject in every run with
// nothing stored.
std::string SignInBook::SubjectFor(const std::string& email)
{
    const std::string input = "tovra-sandbox-subject:" + email;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    // Shaped as a version-4 UUID (version and variant bits set), as the real service's subjects look.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x40);
    // For example, 0xab in byte 6 becomes 0x4b and 0xc5 in byte 8 becomes 0x85, so the third group
    // starts with 4 and the fourth with 8, 9, a or b.
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    char hex[33];
    // Only the first 16 of the 32 digest bytes are used: 32 hex digits plus the terminating zero
    // fill the 33 characters.
    sodium_bin2hex(hex, sizeof(hex), digest, 16);
    std::string text(hex, 32);
    return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) + "-" + text.substr(20);
}

} // namespace Tovra::Sandbox
