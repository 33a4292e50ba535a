#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace Tovra::Host {

/// How a second tovra-demo finds the running one: a small file in the data folder naming the
/// running instance's preview port and its instance token (the secret the server asks of deep
/// links that do not come from its own page). The file is private to the user (0600) and lives
/// as long as this object: it is written at construction and removed at destruction, unless
/// another instance has replaced it meanwhile. A file nobody answers for is stale and ignored.
class InstanceFile {
public:
    static constexpr const char* FILE_NAME = "tovra-demo.instance";
    static constexpr std::size_t MAX_BYTES = 4096;

    /// What the file says.
    struct Contents {
        int port = 0;
        std::string token; ///< never logged
    };

    /// Where the file lives in a data folder.
    static std::filesystem::path In(const std::filesystem::path& folder);
    /// Reads the file; none when it is missing or not one of ours (a broken file is stale too).
    static std::optional<Contents> Read(const std::filesystem::path& file);

    /// Writes the file (throws StorageError when it cannot).
    InstanceFile(std::filesystem::path file, Contents contents);
    /// Removes it if it still names this instance; never throws.
    ~InstanceFile();
    InstanceFile(const InstanceFile&) = delete;
    InstanceFile& operator=(const InstanceFile&) = delete;

    const std::filesystem::path& Path() const { return file; }

private:
    std::filesystem::path file;
    Contents contents;
};

} // namespace Tovra::Host
