/*
 * Judges an ID token by its middle part alone and answers with a sentence for the first check that
 * fails, or an empty string when none does. The order matters: the three-part shape is settled
 * before the payload is cut out, and the payload must decode to a JSON object before its claims
 * are looked up. Nothing is kept between calls.
 */
#include "signin/IdTokenCheck.h"

#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/json/Json.h>

#include <exception>
#include <string_view>
#include <vector>

namespace Tovra::Samples {

namespace {

// The match is exact and case-sensitive. Array entries that are not strings are passed over, so an
// empty array matches no client.
bool Names(const nlohmann::ordered_json& audience, const std::string& clientId)
{
    if (audience.is_string()) return audience.get<std::string>() == clientId;
    if (!audience.is_array()) return false;
    for (const auto& entry : audience)
        if (entry.is_string() && entry.get<std::string>() == clientId) return true;
    return false;
}

} // namespace

std::string IdTokenCheck::Problem(const std::string& idToken, const std::string& clientId, const std::string& issuer,
                                  std::int64_t nowUnixSeconds)
{
    std::size_t first = idToken.find('.');
    std::size_t second = first == std::string::npos ? first : idToken.find('.', first + 1);
    // Exactly two dots are required: "a.b" leaves second at npos, and "a.b.c.d" is caught by the
    // search for a third dot.
    if (second == std::string::npos || idToken.find('.', second + 1) != std::string::npos)
        return "the ID token is not a JWT of three parts";
    nlohmann::ordered_json claims;
    try {
        // For "aaa.bbbb.cc" first is 3 and second is 8, so four characters from index 4 are taken:
        // "bbbb".
        std::string_view encoded = std::string_view(idToken).substr(first + 1, second - first - 1);
        while (encoded.ends_with('=')) encoded.remove_suffix(1); // a padded payload still reads
        std::vector<std::uint8_t> payload = Engine::Crypto::Base64UrlDecode(encoded);
        claims = Engine::Json::Parse(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    } catch (const std::exception&) {
        // The reason only: the parser's message would quote pieces of the token.
        return "the ID token's payload is not base64url JSON";
    }
    if (!claims.is_object()) return "the ID token's payload is not a JSON object";

    auto audience = claims.find("aud");
    if (audience == claims.end() || !Names(*audience, clientId)) return "the ID token's aud claim does not name this app client";
    auto expiry = claims.find("exp");
    if (expiry == claims.end() || !expiry->is_number()) return "the ID token has no numeric exp claim";
    // Strictly later than now, with no leeway: at 1000 an exp of 1000 is refused and 1000.5
    // passes, since fractions survive as double.
    if (!(expiry->get<double>() > static_cast<double>(nowUnixSeconds))) return "the ID token's exp claim has passed";
    if (!issuer.empty()) {
        auto named = claims.find("iss");
        if (named == claims.end() || !named->is_string() || named->get<std::string>() != issuer)
            return "the ID token's iss claim is not the expected issuer";
    }
    return {};
}

} // namespace Tovra::Samples
