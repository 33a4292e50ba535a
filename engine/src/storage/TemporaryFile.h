#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Tovra::Engine {

/// The private file ("<target>.tmp-" and six random letters or digits, mode 0600, next to its
/// target) that a write fills before moving it into place.
///
/// It is held under an exclusive flock from creation until this object goes away. That is what
/// tells a temporary of a write running right now (in this process or another) from one whose
/// writer was killed, since the kernel drops a dead process's locks: RemoveStale takes only
/// those it can lock itself.
class TemporaryFile {
public:
    /// Creates and locks a temporary for `target`, whose folder must exist. Throws StorageError
    /// naming the target.
    explicit TemporaryFile(std::filesystem::path target);
    /// Removes the temporary unless it was renamed over the target, then lets go of the lock.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /// Writes all of `bytes` and flushes them to disk. Throws StorageError naming the target.
    void WriteAndSync(std::string_view bytes);
    /// Renames the temporary over the target. Throws StorageError naming the target.
    void RenameOverTarget();
    /// Gives the temporary's content the target's name too, unless the target exists (false).
    /// Throws StorageError naming the target for any other failure.
    bool LinkAsTarget();

    /// Removes the temporaries of `target` that no live writer holds; anything else in its
    /// folder, a similar name included, is left alone. Returns how many went. Never throws:
    /// one that cannot be removed stays for the next try.
    static std::size_t RemoveStale(const std::filesystem::path& target);

private:
    std::filesystem::path target;
    std::string path;
    int fd = -1;
    bool renamed = false;
};

} // namespace Tovra::Engine
