/*
 * Makes random version 4 UUIDs in lower-case hex, either as 32 plain digits or as 36 characters
 * with dashes.
 */
#include <tovra/engine/crypto/Uuid.h>

#include <tovra/engine/crypto/Crypto.h>

#include <array>

namespace Tovra::Engine {

std::string Uuid::NewV4Hex()
{
    std::array<std::uint8_t, 16> bytes{};
    Crypto::FillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Crypto::ToHex(bytes);
}

std::string Uuid::NewV4()
{
    std::string hex = NewV4Hex();
    // Working from the back keeps the earlier positions valid; the result is grouped 8-4-4-4-12.
    for (std::size_t at : {20u, 16u, 12u, 8u}) hex.insert(at, 1, '-');
    return hex;
}

} // namespace Tovra::Engine
