/*
 * Shows that a peer holds a token without the token being sent: the peer answers a random
 * challenge with an HMAC-SHA256 keyed by it, and Holds recomputes that through Of. A changed label
 * or input order makes proofs from differently built programs fail.
 */
#include "platform/InstanceProof.h"

#include <tovra/engine/crypto/Crypto.h>

#include <sodium.h>

#include <array>

namespace Tovra::Host {

namespace {

// Keeps these MACs apart from anything else the same token might ever key.
constexpr std::string_view LABEL = "tovra-demo instance proof\n";

} // namespace

std::string InstanceProof::NewChallenge() { return Engine::Crypto::ToHex(Engine::Crypto::RandomBytes(CHALLENGE_BYTES)); }

bool InstanceProof::WellFormed(const std::string& challenge)
{
    return challenge.size() == 2 * CHALLENGE_BYTES && challenge.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string InstanceProof::Of(const std::string& token, const std::string& challenge)
{
    Engine::Crypto::Initialize();
    crypto_auth_hmacsha256_state state;
    std::array<std::uint8_t, crypto_auth_hmacsha256_BYTES> mac{};
    auto key = Engine::Crypto::BytesOf(token);
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    // The label and the challenge form one message, in this order.
    for (std::string_view part : {LABEL, std::string_view(challenge)}) {
        auto bytes = Engine::Crypto::BytesOf(part);
        crypto_auth_hmacsha256_update(&state, bytes.data(), bytes.size());
    }
    crypto_auth_hmacsha256_final(&state, mac.data());
    // The state derives from the token, so it is wiped.
    sodium_memzero(&state, sizeof(state));
    return Engine::Crypto::ToHex(mac);
}

bool InstanceProof::Holds(const std::string& token, const std::string& challenge, const std::string& proof)
{
    std::string expected = Of(token, challenge);
    // sodium_memcmp reads the same count from both buffers, so the sizes must match first; its
    // constant time hides how many characters agreed.
    return proof.size() == expected.size() && sodium_memcmp(proof.data(), expected.data(), expected.size()) == 0;
}

} // namespace Tovra::Host
