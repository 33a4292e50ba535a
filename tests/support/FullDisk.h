#pragma once

#include <filesystem>
#include <string>

namespace Tovra::Testing {

/// A small file system of its own (a tmpfs mounted on a fresh temporary folder) that a test can
/// fill to the last byte, so writes fail as they do on a full disk (ENOSPC). Mounting needs root
/// (as in CI); elsewhere Available() is false and Reason() says why. Unmounted and removed when
/// it goes.
class FullDisk {
public:
    explicit FullDisk(std::size_t bytes = 1024 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Available() const { return mounted; }
    const std::string& Reason() const { return reason; }
    /// The mounted folder.
    const std::filesystem::path& Path() const { return folder; }
    /// Takes every byte that is left, so the next write of any size fails.
    void Fill();

private:
    std::filesystem::path folder;
    bool mounted = false;
    std::string reason;
};

} // namespace Tovra::Testing
