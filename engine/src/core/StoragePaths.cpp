/*
 * Decides where the engine keeps its data files and checks that the folders holding them are
 * private to the current user. FromSettings resolves the base directory first, because the default
 * of each file path is built from it. RequirePrivateFolders then inspects that directory and the
 * parent folders of the files. FromSettings does not run this check itself, and neither step
 * creates a folder.
 */
#include <tovra/engine/core/StoragePaths.h>

#include <tovra/engine/storage/StorageError.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Tovra::Engine {

namespace {

// An empty variable counts as unset. The last resort depends on the working directory at the time
// of the call.
std::filesystem::path DefaultDirectory()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "tovra";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "tovra";
    return std::filesystem::current_path() / ".tovra";
}

// An empty value means the fallback, so an empty environment variable hides the file's value and
// brings back the default. A relative path stays relative to the working directory, not to the
// base directory.
std::filesystem::path Resolve(const Settings& settings, std::string_view key, const std::filesystem::path& fallback)
{
    auto value = settings.GetString(key);
    return value.empty() ? fallback : std::filesystem::path(value);
}

std::filesystem::path FolderOf(const std::filesystem::path& file)
{
    auto folder = file.parent_path();
    // A bare name such as "secure.key" has an empty parent; stat would answer ENOENT for that, and
    // RequirePrivate would return without checking anything.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

void RequirePrivate(const std::filesystem::path& folder, const char* setting)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // A folder that does not exist yet has no owner or mode to check.
        if (errno == ENOENT) return;
        throw StorageError(fmt::format("Cannot use the data folder {}: {}", folder.string(), std::strerror(errno)));
    }
    if (!S_ISDIR(info.st_mode)) throw StorageError(fmt::format("Cannot use the data folder {}: it is not a folder", folder.string()));
    if (info.st_uid != ::geteuid())
        throw StorageError(fmt::format("Refusing the data folder {}: it belongs to another user (uid {}); choose a folder of your own "
                                       "with the setting {}",
                                       folder.string(), info.st_uid, setting));
    // Only write bits count: 0755 passes, while 0775 leaves 0020 after the mask and is refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw StorageError(fmt::format("Refusing the data folder {}: it is writable by group or others (mode {:04o}); make it private "
                                       "(chmod 700 {}) or choose another with the setting {}",
                                       folder.string(), info.st_mode & 07777, folder.string(), setting));
}

} // namespace

void StoragePaths::RequirePrivateFolders() const
{
    RequirePrivate(directory, "storage.directory");
    const std::pair<const std::filesystem::path*, const char*> files[] = {{&preferencesFile, "storage.preferences_file"},
                                                                         {&secureFile, "storage.secure_file"},
                                                                         {&keyFile, "storage.key_file"},
                                                                         {&deviceIdFile, "device.id_file"}};
    for (auto [file, setting] : files) {
        auto folder = FolderOf(*file);
        // With the defaults each parent equals the base directory, which is already checked.
        if (folder != directory) RequirePrivate(folder, setting);
    }
}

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
