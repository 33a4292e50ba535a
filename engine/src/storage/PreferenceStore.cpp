/*
 * Keeps string and 32-bit integer preferences in memory and stores them as one versioned JSON
 * document. The constructor fills the map from disk, reads and changes then touch only memory, and
 * Save writes the whole map out, so a change not followed by Save is not in the file. One mutex
 * guards the map in every public call after construction.
 */
#include <tovra/engine/storage/PreferenceStore.h>
#include <tovra/thirdparty/NlohmannJson.h>

#include <utility>

namespace Tovra::Engine {

namespace {

constexpr int PREFERENCES_FILE_VERSION = 1;

} // namespace

PreferenceStore::PreferenceStore(std::filesystem::path path)
    : file(std::move(path), "Preferences")
{
    // A refused document leaves the map empty, and the file is moved aside so that the next Save
    // does not write over it.
    if (auto document = file.Load(); document && !Load(*document)) file.MoveAside("unexpected layout");
}

bool PreferenceStore::Load(const nlohmann::ordered_json& document)
{
    if (!document.is_object()) return false;
    auto version = document.find("version");
    if (version == document.end() || *version != PREFERENCES_FILE_VERSION) return false;
    auto entries = document.find("entries");
    if (entries == document.end() || !entries->is_object()) return false;
    // Collected apart from the live map, so a bad entry halfway through leaves no partial load
    // behind.
    std::map<std::string, Value, std::less<>> loaded;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const auto& entry = *it;
        // Each entry is an object whose single member names the type, such as {"int": 7}.
        if (!entry.is_object() || entry.size() != 1) return false;
        if (auto s = entry.find("string"); s != entry.end() && s->is_string()) {
            loaded.emplace(it.key(), s->get<std::string>());
        } else if (auto i = entry.find("int"); i != entry.end() && i->is_number_integer()) {
            // The parser keeps non-negative numbers as unsigned. Reading 18446744073709551615 as
            // signed would give -1 and pass the check, so each kind is tested in its own type;
            // 3000000000 is refused as above 2147483647.
            bool fits = i->is_number_unsigned() ? std::in_range<std::int32_t>(i->get<std::uint64_t>())
                                                : std::in_range<std::int32_t>(i->get<std::int64_t>());
            if (!fits) return false;
            loaded.emplace(it.key(), i->get<std::int32_t>());
        } else {
            return false;
        }
    }
    values = std::move(loaded);
    return true;
}

bool PreferenceStore::HasKey(std::string_view key) const
{
    std::lock_guard lock(mutex);
    return values.find(key) != values.end();
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) const
{
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    if (it == values.end()) return std::string(fallback);
    // A key that holds an integer gives the fallback, not a converted number.
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? *text : std::string(fallback);
}

void PreferenceStore::SetString(std::string_view key, std::string value)
{
    // Both checks come before the lock and the map, so text they reject by throwing changes
    // nothing.
    StoreFile::RequireUtf8(key, "Preference key");
    StoreFile::RequireUtf8(value, "Preference value");
    std::lock_guard lock(mutex);
    // Replaces an earlier value of either type, so a key has one type at a time.
    values.insert_or_assign(std::string(key), std::move(value));
}

std::int32_t PreferenceStore::GetInt(std::string_view key, std::int32_t fallback) const
{
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    const auto* number = std::get_if<std::int32_t>(&it->second);
    return number ? *number : fallback;
}

void PreferenceStore::SetInt(std::string_view key, std::int32_t value)
{
    StoreFile::RequireUtf8(key, "Preference key");
    std::lock_guard lock(mutex);
    values.insert_or_assign(std::string(key), value);
}

void PreferenceStore::DeleteKey(std::string_view key)
{
    std::lock_guard lock(mutex);
    if (auto it = values.find(key); it != values.end()) values.erase(it);
}

void PreferenceStore::Save()
{
    // Held through the write, so two Saves cannot land on disk in the opposite order.
    std::lock_guard lock(mutex);
    nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values) {
        // The double braces make an object with one member; single braces would make the array
        // ["string", text], which Load refuses.
        if (const auto* text = std::get_if<std::string>(&value)) entries[key] = {{"string", *text}};
        else entries[key] = {{"int", std::get<std::int32_t>(value)}};
    }
    nlohmann::ordered_json document = {{"version", PREFERENCES_FILE_VERSION}, {"entries", std::move(entries)}};
    file.Save(document, 2); // indented: people do open this file to see what the game stored
}

} // namespace Tovra::Engine
