#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Tovra::Sandbox {

/// The byte-level helpers of the sandbox, on libsodium: URL-safe base64 without padding (the
/// alphabet of JWTs and PKCE challenges), random ids and secrets, a constant-time compare; and
/// the escaping of our own values into the query strings of the URLs we hand out.
/// Call only after sodium_init() succeeded (the Backend does that first).
class Codec {
public:
    /// URL-safe base64 of `bytes`, without padding.
    static std::string Base64Url(std::string_view bytes);
    /// The bytes of URL-safe base64 text without padding; nothing when the text is not exactly that.
    static std::optional<std::string> FromBase64Url(std::string_view text);
    /// `byteCount` random bytes as URL-safe base64 (4 characters for every 3 bytes).
    static std::string RandomBase64Url(std::size_t byteCount);
    /// `length` random letters and digits, each of the 62 equally likely (Flagsmith's key alphabet).
    static std::string RandomAlphanumeric(std::size_t length);
    /// `length` random characters of `alphabet` (at most 256 characters), each equally likely.
    static std::string RandomFrom(std::string_view alphabet, std::size_t length);
    /// `byteCount` random bytes as lower-case hex.
    static std::string RandomHex(std::size_t byteCount);
    /// URL-safe base64 of the SHA-256 of `text`: how a code becomes its challenge.
    static std::string Sha256Base64Url(std::string_view text);
    /// True when both secrets are equal; the time taken does not depend on where they differ.
    static bool SameSecret(std::string_view a, std::string_view b);
    /// `value` percent-encoded for a query string: letters, digits and -_.!~*'() stay as they
    /// are, every other byte becomes %XX (upper-case hex).
    static std::string QueryEscape(std::string_view value);
};

} // namespace Tovra::Sandbox
