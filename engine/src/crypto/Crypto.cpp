/*
 * Wraps libsodium for SHA-256, random bytes, base64 and hex. Each function that reaches the
 * library passes through Initialize first, so callers need no set-up call, and a library that will
 * not start shows up as a CryptoError at the point of use. Both base64 flavours share one encoder
 * and one decoder and differ only in the variant handed down.
 */
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/crypto/CryptoError.h>

#include <sodium.h>

#include <mutex>
#include <string>

namespace Tovra::Engine {

namespace {

std::string Encode(std::span<const std::uint8_t> bytes, int variant)
{
    Crypto::Initialize();
    // The macro counts the terminating zero as well: 3 bytes give 4 characters plus 1, so the
    // buffer starts at 5 and is trimmed to 4 below.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    out.resize(out.size() - 1); // the terminator sodium writes
    return out;
}

std::vector<std::uint8_t> Decode(std::string_view text, int variant, const char* what)
{
    Crypto::Initialize();
    // An upper bound: every 4 characters carry 3 bytes, and the extra 3 cover an unpadded last
    // group. Six characters get 6 bytes of room and decode to 4; `length` then trims the rest.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    int rc = sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end, variant);
    // Given an end pointer, sodium can return 0 after stopping early at a character it does not
    // accept, so the end must also match or a valid prefix would pass as the whole.
    if (rc != 0 || end != text.data() + text.size()) {
        std::size_t at = end ? static_cast<std::size_t>(end - text.data()) : 0;
        throw CryptoError(std::string("Malformed ") + what + " text (" + std::to_string(text.size())
                          + " characters): invalid character, padding or length at position " + std::to_string(at));
    }
    out.resize(length);
    return out;
}

} // namespace

void Crypto::Initialize()
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init returns 1 when the library was already set up, hence >= 0. A failure is not
    // retried: `ready` stays false and each later call throws.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready) throw CryptoError("libsodium could not be initialized");
}

std::array<std::uint8_t, 32> Crypto::Sha256(std::string_view bytes)
{
    Initialize();
    static_assert(crypto_hash_sha256_BYTES == 32);
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return digest;
}

void Crypto::FillRandom(std::span<std::uint8_t> out)
{
    Initialize();
    if (!out.empty()) randombytes_buf(out.data(), out.size());
}

std::vector<std::uint8_t> Crypto::RandomBytes(std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    FillRandom(out);
    return out;
}

std::string Crypto::Base64Encode(std::span<const std::uint8_t> bytes) { return Encode(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::vector<std::uint8_t> Crypto::Base64Decode(std::string_view text) { return Decode(text, sodium_base64_VARIANT_ORIGINAL, "base64"); }

std::string Crypto::Base64UrlEncode(std::span<const std::uint8_t> bytes) { return Encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING); }

std::vector<std::uint8_t> Crypto::Base64UrlDecode(std::string_view text)
{
    return Decode(text, sodium_base64_VARIANT_URLSAFE_NO_PADDING, "base64url");
}

std::string Crypto::ToHex(std::span<const std::uint8_t> bytes)
{
    Initialize();
    // Two digits per byte, plus the terminator that is cut off again below.
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
    out.resize(out.size() - 1);
    return out;
}

// Returns a view, not a copy, so the text's storage must outlive the span.
std::span<const std::uint8_t> Crypto::BytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace Tovra::Engine
