#include <tovra/engine/platform/DeviceInfo.h>

#include <tovra/engine/core/Log.h>

#include <sodium.h>

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace Tovra::Engine {

namespace {

constexpr std::size_t ID_BYTES = 16;
constexpr std::size_t ID_HEX_DIGITS = 2 * ID_BYTES;

#if defined(__ANDROID__)
constexpr const char* PLATFORM_NAME = "Android";
#elif defined(__APPLE__)
constexpr const char* PLATFORM_NAME = "OSXPlayer";
#else
constexpr const char* PLATFORM_NAME = "LinuxPlayer";
#endif

std::string NewId()
{
    if (::sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[ID_BYTES];
    ::randombytes_buf(bytes, sizeof bytes);
    char hex[ID_HEX_DIGITS + 1];
    ::sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return std::string(hex, ID_HEX_DIGITS);
}

bool IsId(std::string_view text)
{
    if (text.size() != ID_HEX_DIGITS) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string Trimmed(std::string text)
{
    const char* space = " \t\r\n";
    auto end = text.find_last_not_of(space);
    if (end == std::string::npos) return {};
    return text.substr(text.find_first_not_of(space), end - text.find_first_not_of(space) + 1);
}

// The first bytes of a file (enough for any id we wrote), or nothing when it cannot be opened.
// stdio, not a file stream: a stream sets up the C++ locales, which nothing else at start needs.
std::optional<std::string> ReadHead(const std::filesystem::path& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string text(256, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    return text;
}

void WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::system_error(errno, std::generic_category(), "write");
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Replaces the file so a reader sees either the old content or all of the new, never a part:
// write a temporary file beside it, flush it to disk, then rename it over the target.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view content)
{
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::string temp = path.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "create temporary file");
    try {
        WriteAll(fd, content);
        if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category(), "fsync");
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "rename");
    }
    // Make the rename itself survive a crash; failing here leaves a correct file, so it is not fatal.
    std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    if (int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// The id kept in the file, or a new one written there. `what` names the id in log lines.
std::string LoadOrCreateId(const std::filesystem::path& path, std::string_view what)
{
    std::error_code ec;
    bool exists = std::filesystem::exists(path, ec);
    if (exists) {
        auto text = ReadHead(path);
        if (text) {
            std::string id = Trimmed(*text);
            if (IsId(id)) return id;
        }
        Log::Warning(std::string("The ") + std::string(what) + " file '" + path.string()
                     + "' is empty, unreadable or corrupt; a new one was generated");
    }
    std::string id = NewId();
    try {
        WriteFileAtomically(path, id + "\n");
    } catch (const std::exception& e) {
        Log::Error("Cannot save the " + std::string(what) + " to '" + path.string() + "' (" + e.what()
                   + "); it will change on the next run");
    }
    return id;
}

// "Linux 6.1.0-18-amd64": the kernel's name and release, as the device reports them.
std::string SystemNameAndRelease()
{
    utsname names{};
    if (::uname(&names) != 0) return "Unknown";
    return std::string(names.sysname) + " " + names.release;
}

std::string MachineName()
{
    utsname names{};
    if (::uname(&names) != 0) return "Unknown";
    return names.machine;
}

std::string DetectModel()
{
    // Desktop firmware names the product here; containers and most ARM boards do not have it.
    if (auto name = ReadHead("/sys/devices/virtual/dmi/id/product_name")) {
        std::string model = Trimmed(*name);
        if (!model.empty()) return model;
    }
    return MachineName();
}

} // namespace

DeviceInfo DeviceInfo::Detect(const Settings& settings, const std::filesystem::path& deviceIdFile)
{
    // Settings that can be wrong are read first, so a bad value leaves no files behind.
    DeviceInfo info;
    auto type = ParseDeviceType(settings.GetString("device.type", "Desktop"));
    if (!type) throw SettingsError("Setting 'device.type' must be one of Unknown, Handheld, Console or Desktop");
    info.deviceType = *type;
    info.isEditor = settings.GetBool("device.is_editor", false);

    info.deviceUniqueIdentifier = LoadOrCreateId(deviceIdFile, "device id");
    info.applicationIdentifier = settings.GetString("device.application_identifier", "com.tovra.demo");
    info.deviceModel = settings.Find("device.model").value_or(std::string());
    if (info.deviceModel.empty()) info.deviceModel = DetectModel();
    info.operatingSystem = settings.Find("device.operating_system").value_or(std::string());
    if (info.operatingSystem.empty()) info.operatingSystem = SystemNameAndRelease();
    info.platformName = settings.GetString("device.platform", PLATFORM_NAME);
    info.runtimeVersion = settings.GetString("device.runtime_version", "tovra-engine 1.0");
    info.buildGuid = settings.GetString("device.build_guid");
    if (info.buildGuid.empty()) {
        std::filesystem::path buildFile = deviceIdFile;
        buildFile += ".build_guid";
        info.buildGuid = LoadOrCreateId(buildFile, "build guid");
    }
    info.appVersion = settings.GetString("device.app_version", "1.0.0");
    return info;
}

} // namespace Tovra::Engine
