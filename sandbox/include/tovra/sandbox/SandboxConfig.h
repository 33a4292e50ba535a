#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace Tovra::Sandbox {

/// How a sandbox is set up. Every value but the bounds, the clock and the thread count at the
/// end can come from the settings file the client reads (see FromSettingsFile), so both sides
/// agree on keys and hosts without a value in code.
struct SandboxConfig {
    std::string host = "127.0.0.1"; ///< "sandbox.host": loopback only unless changed on purpose
    int port = 0;                   ///< "sandbox.port": 0 picks a free port
    std::string apiKey;             ///< "api.key": the shop API key it accepts; generated when empty
    std::string tokenSecret;        ///< "sandbox.token_secret": signs its ID tokens; generated when empty
    std::string issuer;             ///< "sandbox.issuer": the "iss" of its tokens; BaseUrl() when empty
    std::string currency = "USD";   ///< "sandbox.currency": the currency of its orders
    std::string flagsmithKey;       ///< "flagsmith.api_key": the Flagsmith environment key it accepts; generated when empty
    /// "signin.app_client_id": the one app client its hosted login knows; generated when empty
    /// (26 lower-case letters and digits).
    std::string appClientId;
    /// "sandbox.redirect_uri": the one redirect URI registered for that client, compared exactly;
    /// its scheme is also the app's scheme for account links.
    std::string redirectUri = "tovrademo://callback";
    /// "sandbox.token_lifetime" (whole seconds, at least 1): how long its access and ID tokens last.
    std::chrono::seconds tokenLifetime{3600};
    /// "sandbox.state_directory": where the hosted login keeps its signing key and refresh grants
    /// across runs (0600 files written whole, no token in the clear); empty (the start) keeps
    /// nothing. A sandbox.token_secret given is used in place of the kept key.
    std::filesystem::path stateDirectory;
    /// "sandbox.admin_secret": what its admin endpoint asks of every request (see
    /// Sandbox::AdminSecret); generated for the run when empty, so only its owner can steer it.
    std::string adminSecret;

    // Bounds on what it remembers, so weeks of traffic keep a bounded memory; not read from the
    // settings file (a test makes them small to see the oldest go).
    std::size_t keptCalls = 10000;                ///< the latest API calls its call log keeps (see Sandbox::Calls)
    std::size_t keptCallBytes = 64 * 1024 * 1024; ///< and the most bytes of bodies they hold together
    std::size_t keptCheckouts = 10000;            ///< checkouts kept; the longest paid, or else the oldest, go first
    std::size_t keptLinkCodes = 10000;            ///< account-link codes waiting for approval (10 minutes each); the oldest go first
    std::size_t keptSignInCodes = 10000;          ///< sign-in codes waiting for their exchange (5 minutes each); the oldest go first
    std::size_t keptRefreshTokens = 10000;        ///< refresh tokens in force (30 days each); the oldest go first
    /// Where those lifetimes are read from; the steady clock when empty. A test gives a clock it
    /// turns, to see an entry expire without waiting.
    std::function<std::chrono::steady_clock::time_point()> clock;
    /// Requests answered at once (each holds a thread while it runs; connections waiting for
    /// their next request hold none). A stand-in inside an app needs only a handful.
    std::size_t handlerThreads = 96;

    /// Reads the keys above from a TOML settings file (environment overrides as on the client:
    /// TOVRA_ + the key in capitals, dots as underscores). Throws std::runtime_error on a file
    /// that cannot be read or parsed.
    static SandboxConfig FromSettingsFile(const std::filesystem::path& file);
    /// Overrides the values above from the environment (TOVRA_SANDBOX_HOST, TOVRA_SANDBOX_PORT,
    /// TOVRA_API_KEY, TOVRA_SANDBOX_TOKEN_SECRET, TOVRA_SANDBOX_ISSUER, TOVRA_SANDBOX_CURRENCY,
    /// TOVRA_FLAGSMITH_API_KEY, TOVRA_SIGNIN_APP_CLIENT_ID, TOVRA_SANDBOX_REDIRECT_URI,
    /// TOVRA_SANDBOX_TOKEN_LIFETIME, TOVRA_SANDBOX_ADMIN_SECRET, TOVRA_SANDBOX_STATE_DIRECTORY).
    /// Throws std::runtime_error for a port that is not a number from 0 to 65535, or a token
    /// lifetime that is not a whole number of seconds from 1 up.
    void ApplyEnvironment();
};

} // namespace Tovra::Sandbox
