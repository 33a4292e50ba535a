#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace Tovra::Testing {

/// Reads and forges the sandbox's JWTs from the outside, with libsodium only, as a client would.
class SandboxJwt {
public:
    /// The payload of `token` as JSON, its members in their order; a discarded value when the
    /// token is not three URL-safe base64 parts with a JSON payload.
    static nlohmann::ordered_json Payload(const std::string& token);
    /// `token` with its header and payload kept and its signature made with `secret` instead.
    static std::string Resigned(const std::string& token, const std::string& secret);
};

} // namespace Tovra::Testing
