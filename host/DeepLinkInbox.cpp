/*
 * Queues links until a drain moves them on to the engine's deep links.
 */
#include "DeepLinkInbox.h"

#include <tovra/engine/platform/DeepLinks.h>

namespace Tovra::Host {

bool DeepLinkInbox::Push(std::string url)
{
    return queue.Push(std::move(url));
}

std::size_t DeepLinkInbox::DrainInto(Engine::DeepLinks& deepLinks)
{
    auto taken = queue.TakeAll();
    for (auto& url : taken) deepLinks.Push(std::move(url));
    // Moved-from strings still count, so this is the number handed over.
    return taken.size();
}

} // namespace Tovra::Host
