#pragma once

#include <tovra/engine/storage/KeyProvider.h>

#include <filesystem>

namespace Tovra::Engine {

/// Keeps the storage key in a file only the user can read (mode 0600, in a 0700 folder).
///
/// The first Key() creates the file with 32 random bytes (exclusively, so two processes never
/// write different keys); later calls read it back. A key file of any other size is an error and
/// is left as it is: replacing it would make every secret stored under the old key unreadable.
class FileKeyProvider final : public KeyProvider {
public:
    /// A provider for the key at this path; nothing is read or created until Key().
    explicit FileKeyProvider(std::filesystem::path keyFile);

    /// The key, creating the key file on first use (temporaries of a killed creation are removed
    /// first). Throws StorageError naming the file.
    SecretKey Key() override;

private:
    std::filesystem::path keyFile;
};

} // namespace Tovra::Engine
