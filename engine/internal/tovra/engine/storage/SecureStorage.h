#pragma once

#include <tovra/engine/storage/KeyProvider.h>
#include <tovra/engine/storage/KeyValueStore.h>
#include <tovra/engine/storage/StoreFile.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Tovra::Engine {

/// Secrets at rest: refresh tokens, session ids, anything that must not sit in a file in the
/// clear.
///
/// Every value is sealed on its own with XChaCha20-Poly1305 (libsodium's IETF AEAD) under the
/// provider's key, with a fresh random nonce each time it is saved, and its key name as
/// associated data, so a value copied under another name does not open. The value's type is
/// inside the sealed bytes. The file is JSON; key names are visible, values are not:
///
///   {"version":1,"entries":{"auth.refresh":"<base64 of nonce | ciphertext | tag>"}}
///
/// Loading reads and checks the file in the constructor; the key is fetched from the provider
/// on first use of the store, when every value is opened. A value that does not open (tampered,
/// moved, another key) reads as absent and is logged once by name; it is kept as it is in the
/// file until the key is set or deleted, so nothing is thrown away on a guess. A file that is
/// unreadable, not JSON or not of this layout is moved aside (see StoreFile). Plaintext copies
/// held here are wiped when replaced or when the store goes away.
class SecureStorage final : public KeyValueStore {
public:
    /// Loads the file (a missing file is an empty store) without asking for the key yet. Throws
    /// std::invalid_argument when `keys` is null; never throws for a bad file.
    SecureStorage(std::filesystem::path file, std::shared_ptr<KeyProvider> keys);
    ~SecureStorage() override;
    SecureStorage(const SecureStorage&) = delete;
    SecureStorage& operator=(const SecureStorage&) = delete;

    // The KeyValueStore operations; see there. Any of them may fetch the key first: the
    // provider's StorageError passes through, and the next call tries again.
    bool HasKey(std::string_view key) const override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    /// Throws std::invalid_argument when the key is not valid UTF-8 (the value may be any bytes).
    void SetString(std::string_view key, std::string value) override;
    std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
    /// Throws std::invalid_argument when the key is not valid UTF-8.
    void SetInt(std::string_view key, std::int32_t value) override;
    void DeleteKey(std::string_view key) override;
    void Save() override;

private:
    using Value = std::variant<std::string, std::int32_t>;

    bool Load(const nlohmann::ordered_json& document);
    void Unlock() const;
    std::optional<Value> Open(const std::string& name, const std::string& sealedText) const;
    std::string Seal(const std::string& name, const Value& value) const;
    void Forget(std::string_view key);

    StoreFile file;
    std::shared_ptr<KeyProvider> keys;
    mutable std::mutex mutex;
    mutable std::optional<SecretKey> key;
    // Before Unlock: every entry as loaded. After: only those that did not open.
    mutable std::map<std::string, std::string, std::less<>> sealed;
    mutable std::map<std::string, Value, std::less<>> values;
};

} // namespace Tovra::Engine
