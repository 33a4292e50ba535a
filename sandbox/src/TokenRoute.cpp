/*
 * Turns one form-encoded token request into an OAuth JSON answer. Serve checks the form and the
 * client once, then hands the parsed fields to ExchangeCode or Refresh, which each get a session
 * from the sign-in book and end in Tokens, where the ID and access tokens are signed. The route
 * itself changes no member: used codes, refresh tokens and the token lifetime live in the shared
 * book, which does its own locking.
 */
#include "TokenRoute.h"

#include "Codec.h"
#include "FormFields.h"
#include "SignInBook.h"
#include "TokenSigner.h"
#include "UnixTime.h"

#include <chrono>

namespace Tovra::Sandbox {

namespace {

// Both ends are allowed: 43 and 128 characters pass, 42 and 129 do not.
constexpr std::size_t MIN_VERIFIER = 43;
constexpr std::size_t MAX_VERIFIER = 128;

// Length is tested first, then the search for a character outside PKCE's unreserved set must find
// nothing, so a verifier holding '+', '/' or '=' fails at any length.
bool ValidVerifier(const std::string& verifier)
{
    return verifier.size() >= MIN_VERIFIER && verifier.size() <= MAX_VERIFIER
        && verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~") == std::string::npos;
}

Answer Missing(const std::string& field) { return Answer::OAuthError("invalid_request", "The field " + field + " is missing."); }

} // namespace

TokenRoute::TokenRoute(std::string appClientId, const TokenSigner& signer, SignInBook& signIns)
    : appClientId(std::move(appClientId))
    , signer(signer)
    , signIns(signIns)
{}

Answer TokenRoute::Serve(const Loopback::Request& request) const
{
    if (!FormFields::IsForm(request))
        return Answer::OAuthError("invalid_request", "The body must be sent as application/x-www-form-urlencoded.");
    auto fields = FormFields::Parse(request.body);
    // Refused before any field is read, so no later check has to decide which of two values
    // counts.
    if (auto repeated = fields.Repeated(); !repeated.empty())
        return Answer::OAuthError("invalid_request", "The field " + repeated + " is given more than once.");
    std::string grantType = fields.Value("grant_type");
    if (grantType.empty()) return Missing("grant_type");
    std::string clientId = fields.Value("client_id");
    if (clientId.empty()) return Missing("client_id");
    // Tested before the grant type is told apart and before any code is taken, so a wrong
    // client_id leaves the code it came with unspent.
    if (!Codec::SameSecret(clientId, appClientId))
        return Answer::OAuthError("invalid_client", "The client_id is not an app client of this login.");
    if (grantType == "authorization_code") return ExchangeCode(fields);
    if (grantType == "refresh_token") return Refresh(fields);
    return Answer::OAuthError("unsupported_grant_type", "The grant_type must be authorization_code or refresh_token.");
}

Answer TokenRoute::ExchangeCode(const FormFields& fields) const
{
    // These run ahead of TakeCode, so a request that lacks a field does not use up its code. The
    // list's order decides which missing field is named.
    for (const char* field : {"code", "redirect_uri", "code_verifier"})
        if (fields.Value(field).empty()) return Missing(field);
    // Taken before any other check: a code gets one exchange, whatever goes wrong in it.
    auto grant = signIns.TakeCode(fields.Value("code"));
    if (!grant) return Answer::OAuthError("invalid_grant", "The code is unknown, used or expired.");
    // Serve compared the client_id with this login's own; this compares it with the client the
    // code was bound to when it was issued.
    if (grant->clientId != fields.Value("client_id")) return Answer::OAuthError("invalid_grant", "The code was issued to another client.");
    if (grant->redirectUri != fields.Value("redirect_uri"))
        return Answer::OAuthError("invalid_grant", "The redirect_uri is not the one the code was issued for.");
    std::string verifier = fields.Value("code_verifier");
    // By now the code is spent, so a malformed verifier costs the client its sign-in just as a
    // wrong one does.
    if (!ValidVerifier(verifier)) return Answer::OAuthError("invalid_grant", "The code_verifier must be 43 to 128 unreserved characters.");
    // The challenge kept with the grant is the encoded SHA-256 of the verifier, so the verifier is
    // hashed and encoded the same way and the two texts are compared.
    if (!Codec::SameSecret(Codec::Sha256Base64Url(verifier), grant->codeChallenge))
        return Answer::OAuthError("invalid_grant", "The code_verifier does not match the code_challenge.");
    // The refresh token is issued only once every check has passed, so a failed exchange leaves
    // none in the book.
    return Tokens(grant->session, signIns.IssueRefreshToken(grant->session));
}

Answer TokenRoute::Refresh(const FormFields& fields) const
{
    std::string token = fields.Value("refresh_token");
    if (token.empty()) return Missing("refresh_token");
    auto refreshed = signIns.Refresh(token);
    if (!refreshed) return Answer::OAuthError("invalid_grant", "The refresh token is unknown, revoked or replaced.");
    // With rotation off newToken is empty, Tokens then leaves "refresh_token" out, and the client
    // goes on with the one it has.
    return Tokens(refreshed->session, refreshed->newToken);
}

Answer TokenRoute::Tokens(const SignInSession& session, const std::string& refreshToken) const
{
    // Lifetime and clock are each read once, so both tokens and "expires_in" agree even if a test
    // changes the lifetime meanwhile: issued at 1000 for 3600 seconds, both expire at 4600.
    long long lifetime = signIns.TokenLifetime().count();
    long long issuedAt = NowSeconds();
    // The name is split at its last space: "One Two Three" gives "One Two" and "Three", and a name
    // without a space is all given name with an empty family name.
    auto space = session.name.rfind(' ');
    std::string givenName = space == std::string::npos ? session.name : session.name.substr(0, space);
    std::string familyName = space == std::string::npos ? std::string() : session.name.substr(space + 1);

    nlohmann::ordered_json idClaims = {
        {"sub", session.subject},
        {"email", session.email},
        {"email_verified", true},
        {"name", session.name},
        {"given_name", givenName},
        {"family_name", familyName},
        {"iss", signer.Issuer()},
        {"aud", appClientId},
        {"token_use", "id"},
        {"auth_time", session.authTime},
        {"iat", issuedAt},
        {"exp", issuedAt + lifetime},
        {"cognito:username", session.email},
    };
    // "jti" tells apart two access tokens minted in the same second for the same player.
    nlohmann::ordered_json accessClaims = {
        {"sub", session.subject},      {"iss", signer.Issuer()},        {"client_id", appClientId}, {"token_use", "access"},
        {"scope", session.scope},      {"auth_time", session.authTime}, {"iat", issuedAt},          {"exp", issuedAt + lifetime},
        {"jti", Codec::RandomHex(16)}, {"username", session.email},
    };

    nlohmann::ordered_json reply = {{"access_token", signer.Sign(accessClaims)}, {"id_token", signer.Sign(idClaims)}};
    if (!refreshToken.empty()) reply["refresh_token"] = refreshToken;
    reply["expires_in"] = lifetime;
    reply["token_type"] = "Bearer";
    Answer answer = Answer::Json(200, reply);
    // Keeps HTTP caches from storing an answer that carries tokens.
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
}

} // namespace Tovra::Sandbox
