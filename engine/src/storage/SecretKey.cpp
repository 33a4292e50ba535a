/*
 * Holds a fixed number of secret bytes and zeroes them when their owner is destroyed or moved
 * from. Clone makes a deliberate second copy, which wipes itself in turn.
 */
#include <tovra/engine/storage/SecretKey.h>

#include <tovra/engine/crypto/Crypto.h>

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Tovra::Engine {

SecretKey::SecretKey(std::span<const std::uint8_t> source)
{
    if (source.size() != SIZE)
        throw std::invalid_argument("A secret key needs " + std::to_string(SIZE) + " bytes, got " + std::to_string(source.size()));
    std::copy(source.begin(), source.end(), bytes.begin());
}

SecretKey SecretKey::Generate()
{
    SecretKey key;
    Crypto::FillRandom(key.bytes);
    return key;
}

SecretKey::~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }

SecretKey::SecretKey(SecretKey&& other) noexcept
    : bytes(other.bytes)
{
    // Moving the bytes only copies them; without this wipe the key would stay behind in the
    // source.
    sodium_memzero(other.bytes.data(), other.bytes.size());
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept
{
    // On self-assignment the wipe below would erase the key being kept.
    if (this != &other) {
        bytes = other.bytes;
        sodium_memzero(other.bytes.data(), other.bytes.size());
    }
    return *this;
}

SecretKey SecretKey::Clone() const
{
    SecretKey copy;
    copy.bytes = bytes;
    return copy;
}

} // namespace Tovra::Engine
