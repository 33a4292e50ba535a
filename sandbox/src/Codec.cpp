/*
 * Converts between raw bytes and text with libsodium, and draws random strings from its generator.
 * The random and hash helpers that return base64 go through Base64Url, so they share one alphabet
 * and no padding. The C calls write into strings sized beforehand, which are then trimmed to the
 * real length.
 */
#include "Codec.h"

#include <cctype>

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace Tovra::Sandbox {

namespace {
constexpr int VARIANT = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

std::string Codec::Base64Url(std::string_view bytes)
{
    // For 32 bytes this is 44: 43 characters and the NUL.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), VARIANT), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), VARIANT);
    text.resize(text.size() - 1); // the terminating NUL sodium counts in
    return text;
}

std::optional<std::string> Codec::FromBase64Url(std::string_view text)
{
    // An upper bound, trimmed after decoding. The added 3 covers a last group of fewer than four
    // characters: 43 characters give 10 * 3 + 3 = 33, enough for their 32 bytes.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium reports success even when it stops at a foreign character, so
    // the end must be compared too: "QUJD=" decodes three bytes but stops before the "=", and is
    // refused.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          VARIANT)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string Codec::RandomBase64Url(std::size_t byteCount)
{
    std::string bytes(byteCount, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    std::string text = Base64Url(bytes);
    // Wipes the raw copy of what may become a secret; unlike a plain memset, this call is not
    // optimised away.
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

std::string Codec::RandomAlphanumeric(std::size_t length)
{
    return RandomFrom("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", length);
}

std::string Codec::RandomFrom(std::string_view alphabet, std::size_t length)
{
    // The alphabet must not be empty, because every draw is used as an index into it.
    std::string text(length, '0');
    // randombytes_uniform has no modulo bias, so no letter is likelier than another.
    for (char& c : text) c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return text;
}

std::string Codec::RandomHex(std::size_t byteCount)
{
    std::vector<unsigned char> bytes(byteCount);
    randombytes_buf(bytes.data(), bytes.size());
    // sodium_bin2hex also writes a NUL: 12 bytes need 25 characters, and dropping the last leaves
    // 24 digits.
    std::string hex(byteCount * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

std::string Codec::Sha256Base64Url(std::string_view text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return Base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof(digest)));
}

bool Codec::SameSecret(std::string_view a, std::string_view b)
{
    // The length is no secret (every key has the same one); the bytes are.
    return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

std::string Codec::QueryEscape(std::string_view value)
{
    constexpr std::string_view KEPT = "-_.!~*'()";
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size());
    // Unsigned matters here: a negative char would be invalid for isalnum and would index outside
    // HEX. Byte 0xE9 splits into 14 and 9, giving "%E9".
    for (unsigned char c : value) {
        if (std::isalnum(c) || KEPT.find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += HEX[c >> 4];
            escaped += HEX[c & 0xf];
        }
    }
    return escaped;
}

} // namespace Tovra::Sandbox
