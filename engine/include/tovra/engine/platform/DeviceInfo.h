#pragma once

#include <tovra/engine/core/Settings.h>
#include <tovra/engine/platform/DeviceType.h>

#include <filesystem>
#include <string>

namespace Tovra::Engine {

/// What the shop reports about the device and the build it runs. The host fills it once at
/// start-up with Detect; every field stays settable so a host (an Android wrapper, say) and
/// tests can put in what they know better.
struct DeviceInfo {
    /// A random id made on first run and kept in a file, so the same install reports the same id.
    std::string deviceUniqueIdentifier;
    /// The app's bundle or package id, e.g. "com.tovra.demo".
    std::string applicationIdentifier;
    /// The hardware model as the machine names it.
    std::string deviceModel;
    /// Operating system name and version as the device reports them, e.g. "Linux 6.1.0-18-amd64".
    std::string operatingSystem;
    /// The player platform, e.g. "LinuxPlayer" or "Android".
    std::string platformName;
    /// The engine runtime and its version.
    std::string runtimeVersion;
    /// Identifies the build the device runs.
    std::string buildGuid;
    /// The game's own version.
    std::string appVersion;
    DeviceType deviceType = DeviceType::Unknown;
    /// Whether the game runs inside an editor rather than as a player build.
    bool isEditor = false;

    bool operator==(const DeviceInfo&) const = default;

    /// Facts about this machine, each overridable by a settings key: "device.application_identifier",
    /// "device.model", "device.operating_system", "device.platform", "device.runtime_version",
    /// "device.build_guid", "device.app_version", "device.type" (a DeviceTypeName) and
    /// "device.is_editor".
    ///
    /// The device id is 32 lowercase hex digits from the secure random source, kept in
    /// deviceIdFile (its folder is created; the file is replaced atomically). An empty or corrupt
    /// file gets a fresh id and a warning. Unless "device.build_guid" is set, the build guid is
    /// made the same way and kept beside it in "<deviceIdFile>.build_guid", so it is stable per
    /// install. When a file cannot be written the id is still returned, and the error logged:
    /// it will then change on the next run. Throws SettingsError for a "device.type" or
    /// "device.is_editor" value it does not understand.
    static DeviceInfo Detect(const Settings& settings, const std::filesystem::path& deviceIdFile);
};

} // namespace Tovra::Engine
