#include "DeepLinkInbox.h"

#include <tovra/engine/platform/DeepLinks.h>

namespace Tovra::Host {

bool DeepLinkInbox::Push(std::string url)
{
    std::lock_guard lock(mutex);
    if (pending.size() >= MAX_PENDING) return false;
    pending.push_back(std::move(url));
    return true;
}

std::size_t DeepLinkInbox::DrainInto(Engine::DeepLinks& deepLinks)
{
    std::vector<std::string> taken;
    {
        std::lock_guard lock(mutex);
        taken.swap(pending);
    }
    for (auto& url : taken) deepLinks.Push(std::move(url));
    return taken.size();
}

} // namespace Tovra::Host
