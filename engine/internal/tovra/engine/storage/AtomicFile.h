#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tovra::Engine {

/// Whole-file reads and crash-safe whole-file writes for the stores.
///
/// Write never leaves a half-written target: the bytes go to a temporary file in the same
/// folder, which is flushed to disk and then renamed over the target, and the folder itself is
/// flushed so the rename survives a power cut. A reader sees the old file or the new one, never
/// a mix; a failed write removes its temporary file and leaves the old target untouched. A write
/// killed part way leaves its temporary ("<name>.tmp-" and six letters or digits) behind;
/// RemoveLeftovers takes those away, never one a write running right now holds. Files written
/// here are private to the user (mode 0600), and folders it creates are 0700.
class AtomicFile {
public:
    AtomicFile() = delete;

    /// Replaces the file's content with `bytes`, creating missing folders. Throws StorageError
    /// naming the file and the reason.
    static void Write(const std::filesystem::path& file, std::string_view bytes);

    /// Write, with `beforeReplace` run once the new content is on disk and just before it takes
    /// the file's name: what it does and the file changing are then apart only by one rename,
    /// for a caller that must do something exactly when a record changes. When it throws, the
    /// file keeps its old content and the exception goes on to the caller.
    static void Write(const std::filesystem::path& file, std::string_view bytes, const std::function<void()>& beforeReplace);

    /// Removes the temporaries that killed writes of this file left in its folder, and nothing
    /// else. Returns how many went; never throws (one that cannot be removed waits for next time).
    static std::size_t RemoveLeftovers(const std::filesystem::path& file);

    /// The whole content of a file (owned by the caller), or nullopt when it does not exist.
    /// Throws StorageError when it exists but cannot be read or is larger than maxBytes.
    static std::optional<std::string> Read(const std::filesystem::path& file, std::size_t maxBytes);

    /// Creates the folder and any missing parents, each new one with mode 0700. Throws
    /// StorageError when a part of the path is not a folder or cannot be created.
    static void CreateFolders(const std::filesystem::path& folder);

    /// Flushes a folder's entries (new names, renames) to disk. Throws StorageError.
    static void SyncFolder(const std::filesystem::path& folder);
};

} // namespace Tovra::Engine
