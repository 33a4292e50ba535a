/*
 * Keeps the authorization codes and refresh tokens of signed-in players in memory. A code is
 * issued with a grant and can be taken once; a refresh token is issued for a session and then
 * exchanged through Refresh, which replaces it when rotation is on. Both maps are keyed by the
 * SHA-256 of the secret, so the plain value exists only in what the caller gets back. One mutex
 * guards the maps and the settings.
 */
#include "SignInBook.h"

#include "Codec.h"

#include <sodium.h>

namespace Tovra::Sandbox {

namespace {

constexpr std::size_t SECRET_BYTES = 32;

} // namespace

SignInBook::SignInBook(std::chrono::seconds tokenLifetime)
    : tokenLifetime(tokenLifetime)
{}

std::string SignInBook::IssueCode(AuthorizationGrant grant)
{
    std::string code = Codec::RandomBase64Url(SECRET_BYTES);
    auto now = std::chrono::steady_clock::now();
    // Overwrites whatever expiry the caller passed in. The steady clock keeps changes to the
    // system time from shortening or extending a code's life.
    grant.expires = now + CODE_LIFETIME;
    std::lock_guard lock(mutex);
    // Codes nobody exchanged would pile up otherwise.
    for (auto it = codes.begin(); it != codes.end();) it = it->second.expires <= now ? codes.erase(it) : std::next(it);
    codes[Codec::Sha256Base64Url(code)] = std::move(grant);
    return code;
}

std::optional<AuthorizationGrant> SignInBook::TakeCode(const std::string& code)
{
    std::lock_guard lock(mutex);
    auto found = codes.find(Codec::Sha256Base64Url(code));
    if (found == codes.end()) return std::nullopt;
    AuthorizationGrant grant = std::move(found->second);
    // Removed before the expiry check, so any attempt uses the code up, even one that comes too
    // late.
    codes.erase(found);
    if (grant.expires <= std::chrono::steady_clock::now()) return std::nullopt;
    return grant;
}

std::string SignInBook::IssueRefreshToken(const SignInSession& session)
{
    std::string token = Codec::RandomBase64Url(SECRET_BYTES);
    std::lock_guard lock(mutex);
    refreshTokens[Codec::Sha256Base64Url(token)] = session;
    return token;
}

std::optional<SignInBook::Refreshed> SignInBook::Refresh(const std::string& token)
{
    std::lock_guard lock(mutex);
    auto found = refreshTokens.find(Codec::Sha256Base64Url(token));
    if (found == refreshTokens.end()) return std::nullopt;
    // The session is copied before the entry can be erased below. Without rotation newToken stays
    // empty, which means the presented token remains valid.
    Refreshed refreshed{found->second, {}};
    if (rotation) {
        // Under the one lock: two refreshes racing with the same token cannot both win.
        refreshTokens.erase(found);
        refreshed.newToken = Codec::RandomBase64Url(SECRET_BYTES);
        refreshTokens[Codec::Sha256Base64Url(refreshed.newToken)] = refreshed.session;
    }
    return refreshed;
}

void SignInBook::RevokeRefreshTokens()
{
    std::lock_guard lock(mutex);
    refreshTokens.clear();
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

// Derives the subject from the address alone, so the same address gives the same subject in every
// run. The text is hashed as it stands: a different letter case gives a different subject.
std::string SignInBook::SubjectFor(const std::string& email)
{
    const std::string input = "tovra-sandbox-subject:" + email;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    // Shaped as a version-4 UUID (version and variant bits set), as the real service's subjects look.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10, so 0xff becomes 0xbf.
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    char hex[33];
    // Only the first 16 digest bytes are used: 32 hex digits plus the terminating null fill the 33
    // characters.
    sodium_bin2hex(hex, sizeof(hex), digest, 16);
    std::string text(hex, 32);
    return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) + "-" + text.substr(20);
}

} // namespace Tovra::Sandbox
