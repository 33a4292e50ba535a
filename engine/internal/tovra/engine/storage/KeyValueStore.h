#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tovra::Engine {

/// The small persistent key-value store game code uses; PreferenceStore and SecureStorage
/// implement it.
///
/// A key holds either a string or a 32-bit integer. Setting a key replaces both its value and
/// its type, and asking for the other type gives the fallback. Changes live in memory until
/// Save() writes them; stores load in their constructor. Implementations are safe to call from
/// several threads.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    /// Whether the key holds a value (of either type).
    virtual bool HasKey(std::string_view key) const = 0;
    /// The key's string, or the fallback when it is absent or holds an integer.
    virtual std::string GetString(std::string_view key, std::string_view fallback = {}) const = 0;
    /// Makes the key hold this string.
    virtual void SetString(std::string_view key, std::string value) = 0;
    /// The key's integer, or the fallback when it is absent or holds a string.
    virtual std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const = 0;
    /// Makes the key hold this integer.
    virtual void SetInt(std::string_view key, std::int32_t value) = 0;
    /// Removes the key; nothing happens when it is absent.
    virtual void DeleteKey(std::string_view key) = 0;
    /// Writes every value to disk, atomically. Throws StorageError naming the file on failure;
    /// the values stay in memory, so a later Save can still succeed.
    virtual void Save() = 0;
};

} // namespace Tovra::Engine
