#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tovra::Engine {

/// The JSON document behind a store: how it is read, written, and set aside when damaged.
///
/// A file that cannot be read or does not parse is never fatal and never overwritten in place:
/// it is logged (naming the file, never quoting it) and renamed to "<name>.corrupt-<unix
/// seconds>" so a person can still look at it, and the store starts empty.
class StoreFile {
public:
    /// `kind` starts the log lines ("Preferences", "Secure storage").
    StoreFile(std::filesystem::path file, std::string kind);

    /// The file's path.
    const std::filesystem::path& Path() const { return file; }

    /// The parsed document, or nullopt when there is no file or it was unreadable or not JSON (in
    /// which case it has been moved aside). Temporaries left by killed saves go first.
    std::optional<nlohmann::ordered_json> Load() const;

    /// Moves a damaged file aside and logs why. For callers that find a parsed document has the
    /// wrong layout; never throws.
    void MoveAside(std::string_view reason) const;

    /// Writes the document atomically. Throws StorageError naming the file.
    void Save(const nlohmann::ordered_json& document, int indent = -1) const;
    /// Save, with `beforeReplace` run just before the new content takes the file's name (see
    /// AtomicFile::Write); what it throws goes on to the caller and the file stays as it was.
    void Save(const nlohmann::ordered_json& document, const std::function<void()>& beforeReplace) const;

    /// Throws std::invalid_argument unless the text is valid UTF-8 (keys and values that cannot
    /// be written as JSON are refused where they are set, not when saving).
    static void RequireUtf8(std::string_view text, std::string_view what);

private:
    std::filesystem::path file;
    std::string kind;
};

} // namespace Tovra::Engine
