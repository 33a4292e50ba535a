#pragma once

#include <cstddef>
#include <string>

namespace Tovra::Host {

/// How a running tovra-demo shows that it holds the instance token without anyone sending the
/// token first: the asker sends a fresh random challenge, the instance answers an HMAC-SHA-256
/// of the challenge keyed with its token, and the asker, who read the token from the instance
/// file, checks it. Whoever else listens on a stale file's port cannot answer, and learns
/// nothing it could use from the challenge. Nothing here logs.
class InstanceProof {
public:
    /// The random bytes of a challenge (sent as twice as many hex digits).
    static constexpr std::size_t CHALLENGE_BYTES = 32;

    InstanceProof() = delete;

    /// A fresh challenge: CHALLENGE_BYTES random bytes as lower-case hex.
    static std::string NewChallenge();
    /// Whether `challenge` has the shape NewChallenge gives: what an instance answers at all.
    static bool WellFormed(const std::string& challenge);
    /// The proof of holding `token` for `challenge` (lower-case hex).
    static std::string Of(const std::string& token, const std::string& challenge);
    /// Whether `proof` is that proof, compared in constant time.
    static bool Holds(const std::string& token, const std::string& challenge, const std::string& proof);
};

} // namespace Tovra::Host
