#pragma once

#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/storage/StoreFile.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace Tovra::Engine {

/// Plain (unencrypted) settings of the player: volume, last region, flags. Never put secrets
/// here; SecureStorage is for those.
///
/// The file is JSON, keys sorted, each entry tagged with its type:
///
///   {"version":1,"entries":{"music.volume":{"int":7},"player.name":{"string":"Ana"}}}
///
/// Keys and string values must be valid UTF-8. A file that is unreadable, not JSON or not of
/// this layout is moved aside (see StoreFile) and the store starts empty. Two stores on the
/// same file do not see each other's changes; the last Save wins.
class PreferenceStore final : public KeyValueStore {
public:
    /// Loads the file; a missing file is an empty store. Never throws for a bad file.
    explicit PreferenceStore(std::filesystem::path file);

    // The KeyValueStore operations; see there.
    bool HasKey(std::string_view key) const override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    /// Throws std::invalid_argument when the key or value is not valid UTF-8.
    void SetString(std::string_view key, std::string value) override;
    std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
    /// Throws std::invalid_argument when the key is not valid UTF-8.
    void SetInt(std::string_view key, std::int32_t value) override;
    void DeleteKey(std::string_view key) override;
    void Save() override;

private:
    using Value = std::variant<std::string, std::int32_t>;

    bool Load(const nlohmann::ordered_json& document);

    StoreFile file;
    mutable std::mutex mutex;
    std::map<std::string, Value, std::less<>> values;
};

} // namespace Tovra::Engine
