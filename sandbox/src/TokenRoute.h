#pragma once

#include "Answer.h"
#include "SignInSession.h"

#include <tovra/loopback/Request.h>

#include <string>

namespace Tovra::Sandbox {

class FormFields;
class SignInBook;
class TokenSigner;

/// The hosted login's token endpoint (POST "/oauth2/token"), as a pure request-to-answer
/// function: a form body in, OAuth JSON out.
///
/// Two grants: "authorization_code" (code, redirect_uri and a PKCE verifier that hashes to the
/// code's challenge) and "refresh_token". Both answer "access_token", "id_token", the refresh
/// token where one is handed out, "expires_in" and "token_type" "Bearer". Every refusal is a
/// 400 {"error", "error_description"} with the OAuth code: invalid_request, invalid_client,
/// invalid_grant or unsupported_grant_type. ID and access tokens are JWTs from the sandbox's
/// one signer, so the bearer routes take them; refresh tokens are opaque random text.
class TokenRoute {
public:
    static constexpr const char* PATH = "/oauth2/token";

    /// The endpoint of app client `appClientId`; tokens signed by `signer`, codes and refresh
    /// tokens kept by `signIns` (both must outlive the route).
    TokenRoute(std::string appClientId, const TokenSigner& signer, SignInBook& signIns);

    /// The answer to one token request.
    Answer Serve(const Loopback::Request& request) const;

private:
    Answer ExchangeCode(const FormFields& fields) const;
    Answer Refresh(const FormFields& fields) const;
    Answer Tokens(const SignInSession& session, const std::string& refreshToken) const;

    std::string appClientId;
    const TokenSigner& signer;
    SignInBook& signIns;
};

} // namespace Tovra::Sandbox
