/*
 * Reads the authorization parameters out of decoded form fields and checks them one by one,
 * returning a sentence for the first that fails or an empty string. From accepts anything and
 * leaves absent values empty, so Problem has to run before the values are relied on.
 */
#include "LoginRequest.h"

#include <sstream>

namespace Tovra::Sandbox {

namespace {

// 256 bits at 6 bits a character fill 42 characters and leave 4 bits for one more.
constexpr std::size_t CHALLENGE_LENGTH = 43; // a SHA-256 digest in URL-safe base64 without padding

// True for empty text too; the length test in Problem rules that out.
bool UrlSafeBase64(const std::string& text)
{
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

// Compares whole words, so "openid email" has openid but "openidx" does not.
bool HasScope(const std::string& scopes, const std::string& wanted)
{
    std::istringstream words(scopes);
    for (std::string word; words >> word;)
        if (word == wanted) return true;
    return false;
}

} // namespace

LoginRequest LoginRequest::From(const FormFields& fields)
{
    // Filled by position, so the order must follow the struct's members.
    return LoginRequest{fields.Value("client_id"),    fields.Value("response_type"),  fields.Value("scope"),
                        fields.Value("redirect_uri"), fields.Value("code_challenge"), fields.Value("code_challenge_method")};
}

std::string LoginRequest::Problem(const FormFields& fields, const std::string& appClientId, const std::string& registeredRedirectUri) const
{
    // Comes first because Value returns just one of several differing values, and the checks below
    // would judge that one alone.
    if (auto repeated = fields.Repeated(); !repeated.empty()) return "The parameter " + repeated + " is given more than once.";
    if (clientId.empty()) return "The parameter client_id is missing.";
    if (clientId != appClientId) return "The client_id is not an app client of this login.";
    if (redirectUri.empty()) return "The parameter redirect_uri is missing.";
    if (redirectUri != registeredRedirectUri) return "The redirect_uri is not the one registered for this app client.";
    if (responseType != "code") return "The response_type must be \"code\".";
    if (!HasScope(scope, "openid")) return "The scope must include openid.";
    if (codeChallengeMethod != "S256") return "The code_challenge_method must be \"S256\".";
    if (codeChallenge.size() != CHALLENGE_LENGTH || !UrlSafeBase64(codeChallenge))
        return "The code_challenge must be 43 characters of URL-safe base64.";
    return {};
}

} // namespace Tovra::Sandbox
