#pragma once

#include "Answer.h"
#include "CallLog.h"
#include "CheckoutBook.h"
#include "FaultTable.h"
#include "FlagBoard.h"
#include "LinkCodeBook.h"
#include "SignInBook.h"

#include <tovra/loopback/HttpServer.h>
#include <tovra/sandbox/SandboxConfig.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Tovra::Sandbox {

class AdminRoutes;
class ApiRoutes;
class FlagsmithRoute;
class LoginRoutes;
class Pages;
class SandboxState;
class TokenRoute;
class TokenSigner;

/// The sandbox's insides: one loopback HTTP server (its event loop, where connections wait for
/// their requests, and a pool of handler threads, 96 by default), and
/// the in-memory state the handlers share (checkouts, flags, sign-ins, link codes, faults,
/// recorded calls), each part behind its own mutex.
///
/// Every API request runs the same course: take the fault of its path, wait out the fault's
/// delay, then either hang up or let the route answer, reshape that answer by the fault, record
/// the call with the status it got, and send it (half of it, for a truncating fault). The token
/// endpoint is an API request in this sense. The hosted login page takes faults too but is not
/// recorded; the other pages and the admin endpoint skip both. Teardown wakes delayed handlers, stops the
/// server and joins every thread before the state goes away.
class Backend {
public:
    /// Fills in a generated API key, token secret, Flagsmith key and app client id where the
    /// config has none, binds and starts listening. Throws std::runtime_error when libsodium
    /// cannot start, the redirect URI is not an absolute URI, or the address cannot be bound.
    explicit Backend(SandboxConfig config);
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    int Port() const { return port; }
    const std::string& BaseUrl() const { return baseUrl; }
    const std::string& ApiKey() const { return config.apiKey; }
    const std::string& FlagsmithKey() const { return config.flagsmithKey; }
    const std::string& AppClientId() const { return config.appClientId; }
    const std::string& RedirectUri() const { return config.redirectUri; }
    const std::string& AdminSecret() const { return config.adminSecret; }
    SignInBook& SignIns() { return signIns; }
    LinkCodeBook& LinkCodes() { return links; }
    FlagBoard& Flags() { return flags; }
    const TokenSigner& Tokens() const { return *tokens; }
    CheckoutBook& Checkouts() { return checkouts; }
    ApiRoutes& Api() { return *api; }
    const CheckoutBook& Checkouts() const { return checkouts; }
    FaultTable& Faults() { return faults; }
    CallLog& Calls() { return calls; }
    const CallLog& Calls() const { return calls; }

private:
    void AddRoutes();
    /// `record` false: faults apply, but the call is neither counted nor recorded (a page).
    /// `keyRefusal` is the route's own key check: a request it refuses gets that refusal, never a fault.
    void ServeApi(const Loopback::Request& request, Loopback::Response& response, const std::function<Answer()>& route, bool record = true,
                  const std::function<std::optional<Answer>()>& keyRefusal = {});
    void ServeAdmin(const Loopback::Request& request, Loopback::Response& response, const std::function<Answer()>& action);
    /// Waits `delay` unless teardown starts first.
    void Pause(std::chrono::milliseconds delay);
    static void Send(Loopback::Response& response, Answer answer, bool truncate);
    static bool FromLoopback(const Loopback::Request& request);

    SandboxConfig config;
    int port = 0;
    std::string baseUrl;
    std::unique_ptr<TokenSigner> tokens;
    CheckoutBook checkouts{config.keptCheckouts};
    FaultTable faults;
    CallLog calls{config.keptCalls, config.keptCallBytes};
    FlagBoard flags;
    std::unique_ptr<SandboxState> state; ///< before the book that writes to it
    SignInBook signIns{config.tokenLifetime, config.keptSignInCodes, config.keptRefreshTokens, config.clock};
    LinkCodeBook links{config.keptLinkCodes, config.clock};
    std::unique_ptr<ApiRoutes> api;
    std::unique_ptr<LoginRoutes> login;
    std::unique_ptr<TokenRoute> token;
    std::unique_ptr<FlagsmithRoute> flagsmith;
    std::unique_ptr<Pages> pages;
    std::unique_ptr<AdminRoutes> admin;

    Loopback::HttpServer server;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
};

} // namespace Tovra::Sandbox
