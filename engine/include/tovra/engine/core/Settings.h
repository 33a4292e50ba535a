#pragma once

#include <tovra/engine/core/Error.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Engine {

namespace Detail {
struct SettingsArea;
}

/// A settings file that cannot be read or parsed.
using SettingsError = Error<Detail::SettingsArea>;

/// Every host, key and id the app needs, from one TOML file, with environment overrides.
///
/// Keys are dotted paths into the file ("http.connect_timeout_s" is `connect_timeout_s` in the
/// `[http]` table). The environment variable TOVRA_ plus the key upper-cased with dots turned
/// into underscores (TOVRA_HTTP_CONNECT_TIMEOUT_S) wins over the file. Values are never logged:
/// several of them are secrets.
class Settings {
public:
    Settings() = default;

    /// Reads a TOML file. Throws SettingsError naming the file and the parser's message.
    static Settings FromFile(const std::filesystem::path& path);
    /// Parses TOML text. Throws SettingsError with the parser's message.
    static Settings FromToml(std::string_view text);

    /// The value of a key as text (numbers and booleans in their TOML spelling), or nothing.
    std::optional<std::string> Find(std::string_view key) const;
    /// As Find, without a copy: valid until the key is set again here or the environment changes.
    std::optional<std::string_view> FindView(std::string_view key) const;
    /// The text of a key, or the fallback when it is not set.
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;
    /// The text of a key that must be set. Throws SettingsError naming the key (never a value).
    std::string Require(std::string_view key) const;
    /// A whole number; the fallback when unset. Throws SettingsError when set but not a number.
    std::int64_t GetInt(std::string_view key, std::int64_t fallback) const;
    /// A number; the fallback when unset. Throws SettingsError when set but not a number.
    double GetDouble(std::string_view key, double fallback) const;
    /// true/false (also 1/0, yes/no); the fallback when unset.
    bool GetBool(std::string_view key, bool fallback) const;
    /// A list of strings (a TOML array, or one string split on whitespace from the environment).
    std::vector<std::string> GetStringList(std::string_view key) const;

    /// Sets a value in memory, over the file's (the environment still wins).
    void Set(std::string_view key, std::string value);
    /// Sets a list value in memory.
    void SetList(std::string_view key, std::vector<std::string> values);

    /// The name of the environment variable that overrides a key.
    static std::string EnvironmentName(std::string_view key);

private:
    std::map<std::string, std::string, std::less<>> values;
    std::map<std::string, std::vector<std::string>, std::less<>> lists;
};

} // namespace Tovra::Engine
