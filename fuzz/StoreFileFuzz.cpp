// The preference store and the secure store on arbitrary file bytes. A file either loads, and
// then what it holds survives a save and a reload unchanged (a sealed value that does not open is
// written back byte for byte), or it is moved aside whole with an error in the log. Nothing
// throws and nothing else is lost.
//
// Input: one byte choosing the store (even: preferences, odd: secure storage under a fixed key,
// so seeds can carry values that open), then the file's bytes.
#include "FuzzCheck.h"
#include "FuzzScratch.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/storage/KeyProvider.h>
#include <tovra/engine/storage/PreferenceStore.h>
#include <tovra/engine/storage/SecureStorage.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Tovra;
using Fuzz::Check;

namespace {

class FixedKey final : public Engine::KeyProvider {
public:
    Engine::SecretKey Key() override
    {
        std::array<std::uint8_t, Engine::SecretKey::SIZE> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return Engine::SecretKey(bytes);
    }
};

std::unique_ptr<Engine::KeyValueStore> Open(bool secure, const std::filesystem::path& file)
{
    if (secure) return std::make_unique<Engine::SecureStorage>(file, std::make_shared<FixedKey>());
    return std::make_unique<Engine::PreferenceStore>(file);
}

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Entry {
    bool present;
    std::string text;
    std::int32_t number;
    bool operator==(const Entry&) const = default;
};

Entry Read(const Engine::KeyValueStore& store, const std::string& name)
{
    return {store.HasKey(name),
            store.GetString(name,
                            "\x01"
                            "fallback"),
            store.GetInt(name, -77)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Fuzz::FuzzScratch scratch;
    static const bool quiet = (Engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    if (size < 1) return 0;
    scratch.Empty();
    const bool secure = data[0] % 2 == 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto file = scratch.Path() / "store.json";
    std::ofstream(file, std::ios::binary) << bytes;

    Engine::LogCapture log;
    auto store = Open(secure, file);
    if (!std::filesystem::exists(file)) {
        Check(log.Contains("is unusable"), "a file was set aside without an error in the log");
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            kept = kept || (entry.path().filename().string().starts_with("store.json.corrupt-") && ReadAll(entry.path()) == bytes);
        Check(kept, "a file set aside is not kept whole");
        return 0;
    }

    // It loaded: the names it holds are the entries' keys.
    const auto document = nlohmann::ordered_json::parse(bytes, nullptr, false);
    Check(document.is_object() && document.contains("entries") && document["entries"].is_object(),
          "a file that is no store file was loaded");
    const auto& entries = document["entries"];
    std::vector<std::string> names;
    std::vector<Entry> before;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        names.push_back(it.key());
        before.push_back(Read(*store, it.key()));
        Check(before.back().present || secure, "a preference that loaded reads as absent");
    }

    store->Save();
    const std::string saved = ReadAll(file);
    if (secure) {
        const auto written = nlohmann::ordered_json::parse(saved, nullptr, false);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!before[i].present)
                Check(written["entries"].value(names[i], std::string()) == entries[names[i]].get<std::string>(),
                      "a sealed value that does not open was not written back as it was");
    }

    auto reloaded = Open(secure, file);
    Check(std::filesystem::exists(file), "a file the store wrote is not a store file");
    for (std::size_t i = 0; i < names.size(); ++i) Check(Read(*reloaded, names[i]) == before[i], "a value changed in a save and a reload");
    if (!secure) {
        reloaded->Save();
        Check(ReadAll(file) == saved, "saving the reloaded preferences gives another file");
    }
    return 0;
}
