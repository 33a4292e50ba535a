/*
 * Works out where the engine's files go, without creating anything. Each path comes from its own
 * setting if that is non-empty, and otherwise from a default; the defaults for single files lie in
 * the directory resolved first, so moving that directory moves them along.
 */
#include <tovra/engine/core/StoragePaths.h>

#include <cstdlib>

namespace Tovra::Engine {

namespace {

std::filesystem::path DefaultDirectory()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "tovra";
    // An empty variable counts as unset; with HOME as "/srv/app" the result is
    // "/srv/app/.config/tovra".
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "tovra";
    return std::filesystem::current_path() / ".tovra";
}

std::filesystem::path Resolve(const Settings& settings, std::string_view key, const std::filesystem::path& fallback)
{
    auto value = settings.GetString(key);
    return value.empty() ? fallback : std::filesystem::path(value);
}

} // namespace

StoragePaths StoragePaths::FromSettings(const Settings& settings)
{
    StoragePaths paths;
    paths.directory = Resolve(settings, "storage.directory", DefaultDirectory());
    paths.preferencesFile = Resolve(settings, "storage.preferences_file", paths.directory / "preferences.json");
    paths.secureFile = Resolve(settings, "storage.secure_file", paths.directory / "secure.json");
    paths.keyFile = Resolve(settings, "storage.key_file", paths.directory / "secure.key");
    paths.deviceIdFile = Resolve(settings, "device.id_file", paths.directory / "device-id");
    return paths;
}

} // namespace Tovra::Engine
