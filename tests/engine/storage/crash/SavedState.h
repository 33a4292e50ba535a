#pragma once

#include <string>

// What the saver writes each round, shared by the saver and the test that kills it: a counter
// and a payload made from it, so a state read back tells whether it was written whole.
namespace Tovra::Testing {

inline constexpr const char* PREFERENCES_FILE = "preferences.json";
inline constexpr const char* SECURE_FILE = "secure.json";
inline constexpr const char* KEY_FILE = "storage.key";

/// A few KB of printable text made from the counter; its length changes too, so a state cut
/// short or left over from a longer one does not pass for another.
inline std::string PayloadFor(int counter)
{
    std::string payload;
    const auto length = 2048 + static_cast<std::size_t>(counter) * 37 % 4096;
    auto x = static_cast<unsigned>(counter) * 2654435761u + 1u;
    while (payload.size() < length) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        payload += static_cast<char>('!' + x % 94);
    }
    return payload;
}

} // namespace Tovra::Testing
