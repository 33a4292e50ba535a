/*
 * Keeps named switches in a list under a mutex, starting with two that are off; setting a known
 * name changes it in place, so names stay unique and keep their order.
 */
#include "FlagBoard.h"

namespace Tovra::Sandbox {

FlagBoard::FlagBoard()
    : flags{{"force_chromecustomtab", false}, {"force_sfsafariviewcontroller", false}}
{}

void FlagBoard::Set(const std::string& name, bool enabled)
{
    std::lock_guard lock(mutex);
    for (auto& flag : flags)
        if (flag.first == name) {
            flag.second = enabled;
            return;
        }
    flags.emplace_back(name, enabled);
}

std::vector<std::pair<std::string, bool>> FlagBoard::Flags() const
{
    std::lock_guard lock(mutex);
    return flags;
}

} // namespace Tovra::Sandbox
