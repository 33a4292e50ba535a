#pragma once

#include <tovra/engine/core/Settings.h>

#include <filesystem>

namespace Tovra::Engine {

/// Where the engine keeps what persists between runs. Every path is a setting; unset ones lie
/// in "storage.directory", which defaults to $XDG_CONFIG_HOME/tovra (or ~/.config/tovra).
struct StoragePaths {
    std::filesystem::path directory;       ///< "storage.directory"
    std::filesystem::path preferencesFile; ///< "storage.preferences_file", default <directory>/preferences.json
    std::filesystem::path secureFile;      ///< "storage.secure_file", default <directory>/secure.json
    std::filesystem::path keyFile;         ///< "storage.key_file", default <directory>/secure.key
    std::filesystem::path deviceIdFile;    ///< "device.id_file", default <directory>/device-id

    /// Resolves the paths from settings and the environment.
    static StoragePaths FromSettings(const Settings& settings);

    /// Throws StorageError, with the reason and the remedy, when a folder these paths lie in
    /// exists but is owned by another user or writable by group or others: its files (the key,
    /// the tokens, the demo's instance file) could then be read or replaced by someone else.
    /// Folders that do not exist yet pass; the stores create them 0700.
    void RequirePrivateFolders() const;
};

} // namespace Tovra::Engine
