/*
 * Takes a token apart at its dots to read its payload, or to put a new HMAC-SHA256 signature on
 * the unchanged header and payload. Payload does not check the signature, so it reads a resigned
 * token just as well.
 */
#include "sandbox/SandboxJwt.h"

#include <sodium.h>

namespace Tovra::Testing {

namespace {

constexpr int VARIANT = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

} // namespace

nlohmann::ordered_json SandboxJwt::Payload(const std::string& token)
{
    auto first = token.find('.');
    // A missing first dot is passed on as npos, so one check covers both dots.
    auto second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos) return nlohmann::ordered_json::parse("", nullptr, false);
    std::string text = token.substr(first + 1, second - first - 1);
    // Base64 turns 4 characters into 3 bytes, so the text's own length is always room enough; the
    // surplus is cut off after decoding.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          VARIANT)
        != 0)
        return nlohmann::ordered_json::parse("", nullptr, false);
    bytes.resize(length);
    return nlohmann::ordered_json::parse(bytes, nullptr, false);
}

std::string SandboxJwt::Resigned(const std::string& token, const std::string& secret)
{
    std::string signingInput = token.substr(0, token.rfind('.'));
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size());
    crypto_auth_hmacsha256_final(&state, mac);
    std::string text(sodium_base64_ENCODED_LEN(sizeof(mac), VARIANT), '\0');
    sodium_bin2base64(text.data(), text.size(), mac, sizeof(mac), VARIANT);
    // The length macro counts the closing NUL: a 32-byte MAC gives 43 characters plus 1, and only
    // the 43 belong in the token.
    text.resize(text.size() - 1);
    return signingInput + "." + text;
}

} // namespace Tovra::Testing
