#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovra::Engine {

/// Takes secrets out of HTTP text before it is shown anywhere: credential header values
/// (Authorization, API and environment keys, cookies), the values of secret fields in JSON,
/// form and query text (tokens, codes, verifiers, keys, passwords), and anything shaped like a
/// JWT. What is masked reads MASK; everything else is kept as it was, so traffic stays readable.
class SecretMask {
public:
    static constexpr std::string_view MASK = "•••";

    SecretMask() = delete;

    /// Whether a header, field or parameter of this name carries a secret (case-insensitive).
    static bool IsSecretName(std::string_view name);
    /// The headers with secret values masked (and JWTs inside any other value).
    static std::vector<std::pair<std::string, std::string>> Headers(std::vector<std::pair<std::string, std::string>> headers);
    /// A URL with its secret query parameters masked.
    static std::string Url(std::string_view url);
    /// A body: JSON with secret members masked, a form with secret fields masked, any other
    /// text with secret "name=value" pairs and JWTs masked.
    static std::string Body(std::string_view body);
};

} // namespace Tovra::Engine
