/*
 * Builds and sends the requests of an authorization code login with PKCE. SignInFields and Submit
 * lead to a redirect, NewCode takes the code from it, and ExchangeFields and Token trade that code
 * for tokens. The challenge sent at sign-in and the verifier sent at the exchange come from the
 * same VERIFIER constant, which ties the two steps together.
 */
#include "sandbox/SandboxLoginFlow.h"

#include <sodium.h>

namespace Tovra::Testing {

std::string SandboxLoginFlow::Challenge(const std::string& verifier)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    std::string text(sodium_base64_ENCODED_LEN(sizeof(digest), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), digest, sizeof(digest), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // Drops the NUL that the length macro includes: 32 digest bytes make 43 characters, not 44.
    text.resize(text.size() - 1);
    return text;
}

// Keeps a reference, so the sandbox has to outlive this object.
SandboxLoginFlow::SandboxLoginFlow(Sandbox::Sandbox& sandbox)
    : sandbox(sandbox)
    , client(sandbox)
{}

std::string SandboxLoginFlow::LoginPath() const
{
    // The redirect address is percent-encoded because its own reserved characters would otherwise
    // break up the query; the spaces in scope are already written as plus signs.
    return "/login?client_id=" + sandbox.AppClientId()
        + "&response_type=code&scope=email+openid+phone&redirect_uri=" + httplib::detail::encode_query_param(sandbox.RedirectUri())
        + "&code_challenge=" + Challenge(VERIFIER) + "&code_challenge_method=S256";
}

Fields SandboxLoginFlow::SignInFields(const std::string& email, const std::string& name, const std::string& action) const
{
    return {{"client_id", sandbox.AppClientId()},
            {"response_type", "code"},
            {"scope", "email openid phone"},
            {"redirect_uri", sandbox.RedirectUri()},
            {"code_challenge", Challenge(VERIFIER)},
            {"code_challenge_method", "S256"},
            {"framed", "0"},
            {"email", email},
            {"name", name},
            {"action", action}};
}

SandboxReply SandboxLoginFlow::Submit(const Fields& fields) const { return client.PostForm("/login", SandboxClient::FormBody(fields)); }

std::string SandboxLoginFlow::NewCode(const std::string& email, const std::string& name) const
{
    auto reply = Submit(SignInFields(email, name));
    // Only a 303 is searched for a code; any other status gives "".
    return reply.status == 303 ? QueryValue(reply.location, "code") : std::string();
}

Fields SandboxLoginFlow::ExchangeFields(const std::string& code) const
{
    return {{"grant_type", "authorization_code"},
            {"client_id", sandbox.AppClientId()},
            {"code", code},
            {"redirect_uri", sandbox.RedirectUri()},
            {"code_verifier", VERIFIER}};
}

Fields SandboxLoginFlow::RefreshFields(const std::string& refreshToken) const
{
    return {{"grant_type", "refresh_token"}, {"client_id", sandbox.AppClientId()}, {"refresh_token", refreshToken}};
}

SandboxReply SandboxLoginFlow::Token(const Fields& fields) const
{
    return client.PostForm("/oauth2/token", SandboxClient::FormBody(fields));
}

nlohmann::ordered_json SandboxLoginFlow::SignedIn(const std::string& email) const
{
    // A failed sign-in is not stopped here: the empty code is still posted, and a reply other than
    // 200 becomes a discarded value.
    auto reply = Token(ExchangeFields(NewCode(email)));
    return reply.status == 200 ? reply.Json() : nlohmann::ordered_json::parse("", nullptr, false);
}

// Works on its own copy, so one valid field list can serve for many variants. Only the first field
// of that name changes, in its place: with {a=1, b=2}, setting a to 9 gives {a=9, b=2}. Returning
// straight after the erase matters, as the iterator is no longer valid.
Fields SandboxLoginFlow::With(Fields fields, const std::string& name, const std::optional<std::string>& value)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it->first != name) continue;
        if (value) it->second = *value;
        else fields.erase(it);
        return fields;
    }
    if (value) fields.emplace_back(name, *value);
    return fields;
}

std::string SandboxLoginFlow::QueryValue(const std::string& url, const std::string& name)
{
    auto query = url.find('?');
    if (query == std::string::npos) return {};
    httplib::Params params;
    // Parsing also decodes the values, so an encoded %2F comes back as a slash.
    httplib::detail::parse_query_text(url.substr(query + 1), params);
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

} // namespace Tovra::Testing
