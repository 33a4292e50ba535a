#pragma once

#include "AuthorizationGrant.h"
#include "ExpiringBook.h"
#include "SignInSession.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace Tovra::Sandbox {

class SandboxState;

/// The hosted login's memory, safe to use from any handler thread: the authorization codes
/// waiting to be exchanged, the refresh tokens in force, and the switches tests turn.
///
/// Codes and refresh tokens are random and are kept only as their SHA-256, so the book can
/// answer "is this one of mine" without holding a usable secret. A code lives five minutes and
/// is gone after its first exchange, whatever that exchange's outcome. A refresh token lives
/// thirty days (the hosted login's default) until it is revoked, or, with rotation on, until it
/// is used. Both are bounded in number too: when full, the oldest goes.
class SignInBook {
public:
    /// How long a code can wait for its exchange.
    static constexpr std::chrono::minutes CODE_LIFETIME{5};
    /// How long a refresh token serves from when it was issued.
    static constexpr std::chrono::hours REFRESH_LIFETIME{30 * 24};

    /// The outcome of a refresh: the session, and the token that replaces the used one (or "").
    struct Refreshed {
        SignInSession session;
        std::string newToken;
    };

    /// Tokens minted from now on last `tokenLifetime`; up to `keptCodes` codes and
    /// `keptRefreshTokens` refresh tokens are kept, timed by `clock` (the steady clock when empty).
    explicit SignInBook(std::chrono::seconds tokenLifetime, std::size_t keptCodes = 10000, std::size_t keptRefreshTokens = 10000,
                        BookClock clock = {});

    /// A new code (32 random bytes, URL-safe base64) bound to `grant`, which expires CODE_LIFETIME from now.
    std::string IssueCode(AuthorizationGrant grant);
    /// The grant of `code`, which is used up by this call; nothing for an unknown, used or expired code.
    std::optional<AuthorizationGrant> TakeCode(const std::string& code);

    /// A new refresh token for `session`.
    std::string IssueRefreshToken(const SignInSession& session);
    /// What a refresh with `token` gets: its session, and with rotation on a new token that
    /// replaces it (empty with rotation off). Nothing for an unknown, revoked or replaced token.
    std::optional<Refreshed> Refresh(const std::string& token);
    /// Every refresh token issued so far stops working.
    void RevokeRefreshTokens();

    /// Remembers that a browser signed in as `session`; returns the random value its cookie
    /// carries (kept here only as its SHA-256) for BROWSER_LIFETIME; the oldest go past MAX_BROWSERS.
    std::string RememberBrowser(const SignInSession& session);
    /// The sign-in a browser's cookie value names, or nothing.
    std::optional<SignInSession> BrowserSession(const std::string& cookie) const;
    static constexpr std::size_t MAX_BROWSERS = 1000;
    /// How long the hosted login remembers a browser's sign-in.
    static constexpr std::chrono::hours BROWSER_LIFETIME{12};

    /// On: a refresh replaces the token it used. Off (the start): a token serves any number of refreshes.
    void SetRotation(bool on);
    /// The lifetime of the tokens minted from now on (zero or negative: they are born expired).
    void SetTokenLifetime(std::chrono::seconds lifetime);
    std::chrono::seconds TokenLifetime() const;

    /// From now on the refresh tokens in force are read from and kept in `state` (see
    /// SandboxState), which must outlive the book: the grants kept there are taken in at once
    /// (each serving REFRESH_LIFETIME from then), and every issue, rotation and revocation is
    /// written through. A write that fails is told on stderr and the book goes on from memory.
    void KeepIn(const SandboxState& state);

    /// The "sub" of the player with `email`: a UUID-shaped text derived from it, the same in every sandbox.
    static std::string SubjectFor(const std::string& email);

private:
    mutable std::mutex mutex;
    ExpiringBook<AuthorizationGrant> codes;    // by SHA-256 of the code
    ExpiringBook<SignInSession> refreshTokens; // by SHA-256 of the token
    ExpiringBook<SignInSession> browsers;      // by SHA-256 of the cookie value
    bool rotation = false;
    const SandboxState* kept = nullptr;
    /// Writes the refresh tokens through to `kept`; the caller holds the mutex.
    void KeepRefreshTokens() const;
    std::chrono::seconds tokenLifetime;
};

} // namespace Tovra::Sandbox
