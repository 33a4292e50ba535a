#pragma once

#include "platform/InstanceFile.h"

#include <filesystem>
#include <memory>

namespace Tovra::Host {

/// This tovra-demo's hold on the instance file of its data folder. It writes the file only when
/// no running tovra-demo answers for the one there, so a second demo never takes over (nor, at its
/// exit, deletes) the file of a first one, and `--deep-link` keeps reaching the first. A demo that
/// could not claim tries again later and takes the file once the other has gone.
class InstanceClaim {
public:
    /// Remembers what to write; claims nothing yet.
    InstanceClaim(std::filesystem::path folder, InstanceFile::Contents ours);

    /// Claims the file unless another live instance holds it; true when this one holds it
    /// (then or already). Throws StorageError when the file cannot be written.
    bool TryClaim();
    /// Whether this instance holds the file now.
    bool Held() const { return static_cast<bool>(file); }

private:
    std::filesystem::path folder;
    InstanceFile::Contents ours;
    std::unique_ptr<InstanceFile> file;
};

} // namespace Tovra::Host
