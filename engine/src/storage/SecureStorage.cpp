/*
 * Keeps named strings and integers encrypted on disk, each value sealed on its own with
 * XChaCha20-Poly1305 and stored as Base64 in a versioned JSON file. Loading only collects the
 * sealed texts; the first call that needs values fetches the key and moves whatever decrypts into
 * the plaintext map, while the rest stays sealed. Changes live in memory until Save seals the
 * plaintext map again. Public calls take the mutex and then unlock, and the private helpers rely
 * on both having happened.
 */
#include <tovra/engine/storage/SecureStorage.h>

#include <tovra/engine/core/Log.h>
#include <tovra/engine/crypto/Crypto.h>
#include <tovra/engine/crypto/CryptoError.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include <fmt/format.h>
#include <sodium.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace Tovra::Engine {

namespace {

constexpr int SECURE_FILE_VERSION = 1;
// The tag is the first plaintext byte and tells Open how to read the rest; changing either number
// would make values already stored unreadable.
constexpr std::uint8_t STRING_TAG = 1;
constexpr std::uint8_t INT_TAG = 2;
constexpr std::size_t NONCE_BYTES = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t MAC_BYTES = crypto_aead_xchacha20poly1305_ietf_ABYTES;

void Wipe(std::string& text) { sodium_memzero(text.data(), text.size()); }

// Plaintext on its way in or out of the cipher; wiped however the function leaves.
struct PlainBytes {
    std::vector<std::uint8_t> bytes;
    explicit PlainBytes(std::size_t size)
        : bytes(size)
    {}
    ~PlainBytes() { sodium_memzero(bytes.data(), bytes.size()); }
    PlainBytes(const PlainBytes&) = delete;
    PlainBytes& operator=(const PlainBytes&) = delete;
};

// The entry's name is authenticated along with its value, so a sealed text copied under another
// name does not decrypt.
const unsigned char* AssociatedData(const std::string& name) { return reinterpret_cast<const unsigned char*>(name.data()); }

} // namespace

SecureStorage::SecureStorage(std::filesystem::path path, std::shared_ptr<KeyProvider> keyProvider)
    : file(std::move(path), "Secure storage")
    , keys(std::move(keyProvider))
{
    if (!keys) throw std::invalid_argument("SecureStorage needs a key provider");
    // Only the layout is checked here, without asking for the key; a value that does not decrypt
    // is dealt with in Unlock and does not condemn the file.
    if (auto document = file.Load(); document && !Load(*document)) file.MoveAside("unexpected layout");
}

SecureStorage::~SecureStorage()
{
    // Freeing a string does not clear its memory, so the plaintext is overwritten first. The
    // sealed map holds only ciphertext and needs no wiping.
    for (auto& [name, value] : values)
        if (auto* text = std::get_if<std::string>(&value)) Wipe(*text);
}

bool SecureStorage::Load(const nlohmann::ordered_json& document)
{
    if (!document.is_object()) return false;
    auto version = document.find("version");
    if (version == document.end() || *version != SECURE_FILE_VERSION) return false;
    auto entries = document.find("entries");
    if (entries == document.end() || !entries->is_object()) return false;
    std::map<std::string, std::string, std::less<>> loaded;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        if (!it->is_string()) return false;
        loaded.emplace(it.key(), it->get<std::string>());
    }
    sealed = std::move(loaded);
    return true;
}

// Works once per object, with the mutex held by the caller. If fetching the key throws, key stays
// empty and the next call tries again.
void SecureStorage::Unlock() const
{
    if (key) return;
    key.emplace(keys->Key());
    Crypto::Initialize();
    for (auto it = sealed.begin(); it != sealed.end();) {
        if (auto value = Open(it->first, it->second)) {
            values.emplace(it->first, std::move(*value));
            // erase returns the next entry, so the loop advances here without touching the removed
            // one. A name ends up in one map or the other, not both.
            it = sealed.erase(it);
        } else {
            Log::Warning(fmt::format("Secure storage {}: the value of key '{}' does not decrypt; treating it as absent",
                                     file.Path().string(), it->first));
            ++it;
        }
    }
}

std::optional<SecureStorage::Value> SecureStorage::Open(const std::string& name, const std::string& sealedText) const
{
    std::vector<std::uint8_t> blob;
    try {
        blob = Crypto::Base64Decode(sealedText);
    } catch (const CryptoError&) {
        return std::nullopt;
    }
    // The shortest valid blob is a 24-byte nonce, a 16-byte MAC and the type tag, 41 bytes. This
    // also keeps the subtraction below from wrapping and makes bytes[0] exist.
    if (blob.size() < NONCE_BYTES + MAC_BYTES + 1) return std::nullopt;

    PlainBytes plain(blob.size() - NONCE_BYTES - MAC_BYTES);
    unsigned long long plainLength = 0;
    // Fails when the key, the name, the nonce or any byte of the ciphertext differs from what was
    // sealed; plain is not read in that case.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.bytes.data(), &plainLength, nullptr, blob.data() + NONCE_BYTES,
                                                   blob.size() - NONCE_BYTES, AssociatedData(name), name.size(), blob.data(),
                                                   key->Bytes().data())
        != 0)
        return std::nullopt;

    const auto& bytes = plain.bytes;
    if (bytes[0] == STRING_TAG) return Value(std::string(bytes.begin() + 1, bytes.begin() + plainLength));
    if (bytes[0] == INT_TAG && plainLength == 5) {
        std::uint32_t raw = 0;
        // The integer is stored lowest byte first, so reading runs from the last byte back: 02 01
        // 00 00 gives 0, 0, 1 and then 0x102, which is 258.
        for (int i = 4; i >= 1; --i) raw = (raw << 8) | bytes[i];
        return Value(static_cast<std::int32_t>(raw));
    }
    // An unknown tag or an integer of the wrong length counts as not decrypting, so Unlock keeps
    // the sealed text.
    return std::nullopt;
}

std::string SecureStorage::Seal(const std::string& name, const Value& value) const
{
    const auto* text = std::get_if<std::string>(&value);
    // One tag byte plus the payload: "abc" takes 4 bytes, an integer takes 5.
    PlainBytes plain(1 + (text ? text->size() : 4));
    if (text) {
        plain.bytes[0] = STRING_TAG;
        std::copy(text->begin(), text->end(), plain.bytes.begin() + 1);
    } else {
        plain.bytes[0] = INT_TAG;
        // Shifting is done on the unsigned form, so -1 becomes FF FF FF FF and Open's cast turns
        // it back into -1.
        auto raw = static_cast<std::uint32_t>(std::get<std::int32_t>(value));
        for (int i = 1; i <= 4; ++i, raw >>= 8) plain.bytes[i] = static_cast<std::uint8_t>(raw & 0xFF);
    }

    // Laid out as nonce, ciphertext, MAC; an integer gives 24 + 5 + 16 = 45 bytes before Base64.
    std::vector<std::uint8_t> blob(NONCE_BYTES + plain.bytes.size() + MAC_BYTES);
    // A nonce must not repeat under one key, so each sealing draws a new one; saving the same
    // value twice therefore gives different text.
    Crypto::FillRandom({blob.data(), NONCE_BYTES});
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + NONCE_BYTES, &sealedLength, plain.bytes.data(), plain.bytes.size(),
                                               AssociatedData(name), name.size(), nullptr, blob.data(), key->Bytes().data());
    return Crypto::Base64Encode(blob);
}

void SecureStorage::Forget(std::string_view name)
{
    // A value that did not decrypt lives only in this map; left here, a deleted name would return
    // to the file at the next Save.
    if (auto it = sealed.find(name); it != sealed.end()) sealed.erase(it);
    if (auto it = values.find(name); it != values.end()) {
        if (auto* text = std::get_if<std::string>(&it->second)) Wipe(*text);
        values.erase(it);
    }
}

bool SecureStorage::HasKey(std::string_view name) const
{
    std::lock_guard lock(mutex);
    Unlock();
    // False for a name whose stored value did not decrypt, though Save still writes that value
    // back.
    return values.find(name) != values.end();
}

std::string SecureStorage::GetString(std::string_view name, std::string_view fallback) const
{
    std::lock_guard lock(mutex);
    Unlock();
    auto it = values.find(name);
    const auto* text = it == values.end() ? nullptr : std::get_if<std::string>(&it->second);
    return text ? *text : std::string(fallback);
}

void SecureStorage::SetString(std::string_view name, std::string value)
{
    StoreFile::RequireUtf8(name, "Secure storage key");
    std::lock_guard lock(mutex);
    Unlock();
    // Wipes the old text and clears the name from both maps; emplace would otherwise keep an
    // existing value and drop the new one.
    Forget(name);
    values.emplace(std::string(name), std::move(value));
}

std::int32_t SecureStorage::GetInt(std::string_view name, std::int32_t fallback) const
{
    std::lock_guard lock(mutex);
    Unlock();
    auto it = values.find(name);
    const auto* number = it == values.end() ? nullptr : std::get_if<std::int32_t>(&it->second);
    return number ? *number : fallback;
}

void SecureStorage::SetInt(std::string_view name, std::int32_t value)
{
    StoreFile::RequireUtf8(name, "Secure storage key");
    std::lock_guard lock(mutex);
    Unlock();
    Forget(name);
    values.emplace(std::string(name), value);
}

void SecureStorage::DeleteKey(std::string_view name)
{
    std::lock_guard lock(mutex);
    Unlock();
    Forget(name);
}

void SecureStorage::Save()
{
    std::lock_guard lock(mutex);
    // Seal needs the key, even when nothing has been read yet. If unlocking throws, the file is
    // not written.
    Unlock();
    // Values that did not open are written back as they were: dropping one is for the code that
    // owns the key name to decide (SetString or DeleteKey), not a side effect of saving.
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    std::map<std::string, std::string, std::less<>> out = sealed;
    // Every open value is sealed again, changed or not, and joins the untouched sealed texts
    // copied above.
    for (const auto& [name, value] : values) out[name] = Seal(name, value);
    for (auto& [name, text] : out) entries[name] = std::move(text);
    file.Save({{"version", SECURE_FILE_VERSION}, {"entries", std::move(entries)}});
}

} // namespace Tovra::Engine
