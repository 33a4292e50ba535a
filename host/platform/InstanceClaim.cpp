#include "platform/InstanceClaim.h"

#include "platform/DeepLinkHandOver.h"

namespace Tovra::Host {

InstanceClaim::InstanceClaim(std::filesystem::path folder, InstanceFile::Contents ours)
    : folder(std::move(folder))
    , ours(std::move(ours))
{}

bool InstanceClaim::TryClaim()
{
    if (file) return true;
    auto path = InstanceFile::In(folder);
    // On loopback a dead port refuses at once; only a live but stuck instance costs the wait.
    if (auto other = InstanceFile::Read(path); other && DeepLinkHandOver::Answers(*other, std::chrono::milliseconds(500))) return false;
    file = std::make_unique<InstanceFile>(path, ours);
    return true;
}

} // namespace Tovra::Host
