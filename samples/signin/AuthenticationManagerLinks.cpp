// The links that reach the manager: login redirects and account links, and their queries.
#include "signin/AuthenticationManager.h"

#include "signin/AccountLinkApproval.h"
#include "signin/Utf8Text.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/net/Url.h>
#include <tovra/engine/net/UrlError.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <optional>
#include <string>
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
    } catch (const Engine::UrlError&) {}
    // A link that holds raw bytes which are no UTF-8 is read like any text decoder would.
    return AsUtf8Text(std::string(raw));
}

} // namespace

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
    return EqualsIgnoringCase(uri.scheme, AppScheme()) && (uri.host + uri.path).find("tovra/login") != std::string::npos;
}

// The redirect scheme may be set with or without its "://".
std::string_view AuthenticationManager::AppScheme() const
{
    std::string_view scheme = redirectScheme;
    if (scheme.ends_with("://")) scheme.remove_suffix(3);
    return scheme;
}

bool AuthenticationManager::IsLoginRedirect(const Engine::UrlParts& uri) const
{
    return EqualsIgnoringCase(uri.scheme, AppScheme()) && EqualsIgnoringCase(uri.host, redirectHost);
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
        std::string verifier = TakeCodeVerifier();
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

// ---- Account-link approval ----

std::optional<Engine::HttpCallParts> AuthenticationManager::ApprovalFor(const std::string& url)
{
    std::map<std::string, std::string> parameters = ParseQueryString(QueryOf(url));
    auto code = parameters.find("code");
    if (code == parameters.end()) {
        Engine::Log::Error("[Auth] No code found in Tovra login URL");
        OnLoginFailed.Invoke("Invalid Tovra login callback");
        return std::nullopt;
    }
    if (!IsAuthenticated()) {
        Engine::Log::Error("[Auth] User not authenticated for Tovra login");
        ShowPopup("Authentication Required", "Please login first to proceed with Tovra login.");
        OnLoginFailed.Invoke("User not authenticated");
        return std::nullopt;
    }
    std::shared_ptr<const UserData> user = GetUserData();
    AccountLinkApproval body;
    body.code = code->second;
    body.user.id = user->UserId;
    body.user.email = user->Email;
    return Engine::HttpCallParts{.method = Engine::HttpMethod::Post,
                                 .url = Core::TovraConstants::RootUrlTest() + APPROVAL_PATH,
                                 .headers = {{"Content-Type", "application/json"}, {"x-tovra-api-key", apiKey}},
                                 .body = Engine::Json::Serialize(body)};
}

Engine::Routine AuthenticationManager::HandleTovraLoginCallback(std::string url)
{
    // A call that cannot be sent and a step that throws end alike.
    std::string failure;
    try {
        std::optional<Engine::HttpCallParts> approval = ApprovalFor(url);
        if (!approval) co_return;
        Engine::HttpCall call(GetEngine().GetHttp(), std::move(*approval));
        const Engine::HttpReply& reply = co_await call;
        if (!reply.sent) {
            failure = reply.error;
        } else if (reply.Succeeded()) {
            ShowPopup("Account Linked", "Account linked successfully. Navigate back to the web shop.", true);
            OnLoginSuccess.Invoke();
            co_return;
        } else {
            Engine::Log::Error("[Auth] Tovra login failed: " + reply.error);
            ShowPopup("Login Failed", "Tovra login failed: " + reply.error);
            OnLoginFailed.Invoke("Tovra login failed: " + reply.error);
            co_return;
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    Engine::Log::Error("[Auth] Tovra login exception: " + failure);
    ShowPopup("Login Failed", "Tovra login failed: " + failure);
    OnLoginFailed.Invoke("Tovra login failed: " + failure);
}

} // namespace Tovra::Samples
