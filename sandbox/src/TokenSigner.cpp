/*
 * Builds and checks compact HS256 JWTs with libsodium. Mint fills a fixed payload and hands it to
 * Sign; Sign and Verify both get their MAC from Signature, over the encoded "header.payload" text,
 * which is why a token signed here matches when it comes back. No method changes the secret or the
 * issuer after construction, until the destructor wipes the secret.
 */
#include "TokenSigner.h"

#include "Codec.h"
#include "UnixTime.h"

#include <tovra/thirdparty/NlohmannJson.h>
#include <sodium.h>

namespace Tovra::Sandbox {

TokenSigner::TokenSigner(std::string secret, std::string issuer)
    : secret(std::move(secret))
    , issuer(std::move(issuer))
{}

// sodium_memzero, because a compiler may drop a plain clear of memory that is about to be freed.
TokenSigner::~TokenSigner() { sodium_memzero(secret.data(), secret.size()); }

std::string TokenSigner::Mint(const std::string& subject, const std::string& email, const std::string& name,
                              std::chrono::seconds lifetime) const
{
    long long issuedAt = NowSeconds();
    nlohmann::ordered_json payload = {
        {"sub", subject}, {"email", email},  {"email_verified", true}, {"name", name},
        {"iss", issuer},  {"aud", AUDIENCE}, {"iat", issuedAt},        {"exp", issuedAt + lifetime.count()},
    };
    return Sign(payload);
}

std::string TokenSigner::Sign(const nlohmann::ordered_json& payload) const
{
    // Bytes that are not UTF-8 in a claim become the replacement character; the default handler
    // would throw from dump instead.
    const auto replace = nlohmann::json::error_handler_t::replace;
    std::string signingInput
        = Codec::Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + Codec::Base64Url(payload.dump(-1, ' ', false, replace));
    return signingInput + "." + Codec::Base64Url(Signature(signingInput));
}

TokenSigner::Verdict TokenSigner::Verify(std::string_view token) const
{
    auto firstDot = token.find('.');
    // A missing first dot carries npos on, so the next test refuses it too. Exactly two dots pass:
    // "a.b" and "a.b.c.d" are both malformed.
    auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) return Verdict::Malformed;

    auto headerText = Codec::FromBase64Url(token.substr(0, firstDot));
    // For "ab.cd.ef" the dots are at 2 and 5, so the payload is the 5 - 2 - 1 = 2 characters from
    // 3.
    auto payloadText = Codec::FromBase64Url(token.substr(firstDot + 1, secondDot - firstDot - 1));
    auto signature = Codec::FromBase64Url(token.substr(secondDot + 1));
    if (!headerText || !payloadText || !signature) return Verdict::Malformed;

    // The header is read before the signature so that "alg":"none" and friends never get a say.
    auto header = nlohmann::json::parse(*headerText, nullptr, false);
    // The parse does not throw; bad JSON gives a value that is no object. A missing "alg" reads as
    // null and fails the comparison.
    if (!header.is_object() || header.value("alg", nlohmann::json()) != "HS256") return Verdict::Malformed;

    // Computed over the text as received, not over re-encoded JSON, whose spacing or member order
    // could differ.
    std::string expected = Signature(token.substr(0, secondDot));
    bool signatureMatches = Codec::SameSecret(expected, *signature);
    // The expected MAC is a valid signature for that text, so it is not left in memory.
    sodium_memzero(expected.data(), expected.size());
    if (!signatureMatches) return Verdict::BadSignature;

    auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
    if (!payload.is_object()) return Verdict::Malformed;
    auto exp = payload.find("exp");
    if (exp == payload.end() || !exp->is_number_integer()) return Verdict::Malformed;
    // "exp" must be later than now: a token whose "exp" equals the current second is already
    // expired.
    return exp->get<long long>() > NowSeconds() ? Verdict::Valid : Verdict::Expired;
}

std::string TokenSigner::Signature(std::string_view signingInput) const
{
    crypto_auth_hmacsha256_state state;
    // The init, update and final calls take a key of any length, which the constructor's contract
    // allows.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size());
    std::string mac(crypto_auth_hmacsha256_BYTES, '\0');
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
    sodium_memzero(&state, sizeof(state));
    return mac;
}

} // namespace Tovra::Sandbox
