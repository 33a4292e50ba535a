#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Tovra::Engine {

/// A 32-byte symmetric key. The bytes are wiped from memory when the key goes away; copies are
/// never made behind the caller's back (moving wipes the source; Clone is the only copy), and
/// there is no way to print one.
class SecretKey {
public:
    static constexpr std::size_t SIZE = 32;

    /// A key holding these bytes. Throws std::invalid_argument unless there are exactly SIZE.
    explicit SecretKey(std::span<const std::uint8_t> bytes);
    /// A new key from the secure random source.
    static SecretKey Generate();

    ~SecretKey();
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;

    /// An explicit copy, for the rare owner that must hand one out.
    SecretKey Clone() const;
    /// The key's bytes, valid while the key lives.
    std::span<const std::uint8_t, SIZE> Bytes() const { return bytes; }

private:
    SecretKey() = default;

    std::array<std::uint8_t, SIZE> bytes{};
};

} // namespace Tovra::Engine
