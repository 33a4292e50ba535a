#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Engine {

/// Hashing, secure randomness and the text encodings the SDK needs, all done by libsodium.
///
/// Every function initializes libsodium on first use (once per process, thread-safe), so callers
/// never have to. Code that calls libsodium directly calls Initialize() first. Failures of the
/// library and malformed input throw CryptoError; nothing here logs, since its inputs are often
/// secrets.
class Crypto {
public:
    Crypto() = delete;

    /// Initializes libsodium once per process. Throws CryptoError when the library cannot start.
    static void Initialize();

    /// The SHA-256 digest of the bytes.
    static std::array<std::uint8_t, 32> Sha256(std::string_view bytes);
    /// Fills the buffer with bytes from the operating system's secure random source.
    static void FillRandom(std::span<std::uint8_t> out);
    /// A new buffer of `count` secure random bytes, owned by the caller.
    static std::vector<std::uint8_t> RandomBytes(std::size_t count);

    /// Standard base64 with padding ("Zm9vYg==").
    static std::string Base64Encode(std::span<const std::uint8_t> bytes);
    /// Decodes standard, padded base64. Throws CryptoError on any other character, on missing
    /// padding or on bits left over after the last byte.
    static std::vector<std::uint8_t> Base64Decode(std::string_view text);
    /// URL-safe base64 without padding ("Zm9vYg"), as OAuth and JWTs use it.
    static std::string Base64UrlEncode(std::span<const std::uint8_t> bytes);
    /// Decodes URL-safe base64 without padding. Throws CryptoError on malformed input.
    static std::vector<std::uint8_t> Base64UrlDecode(std::string_view text);

    /// Lowercase hexadecimal, two digits a byte.
    static std::string ToHex(std::span<const std::uint8_t> bytes);

    /// The bytes of a string, viewed without copying (for the functions above).
    static std::span<const std::uint8_t> BytesOf(std::string_view text);
};

} // namespace Tovra::Engine
