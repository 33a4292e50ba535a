#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace Tovra::Fuzz {

/// A folder of one fuzz process for the files its target writes, emptied between inputs and
/// removed when the process ends normally. Under /dev/shm where there is one: the stores flush
/// every write to disk, and a fuzzer writes thousands of files a second.
class FuzzScratch {
public:
    FuzzScratch()
    {
        std::error_code ec;
        std::filesystem::path base
            = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        folder = base / ("tovra-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder);
    }
    ~FuzzScratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    /// The folder (exists while this object lives).
    const std::filesystem::path& Path() const { return folder; }

    /// Removes everything in the folder except the names in `keep`.
    template <typename... Names> void Empty(const Names&... keep) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            if (((name == keep) || ...)) continue;
            std::filesystem::remove_all(entry.path());
        }
    }

private:
    std::filesystem::path folder;
};

} // namespace Tovra::Fuzz
