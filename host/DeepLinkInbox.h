#pragma once

#include "HandOverQueue.h"

#include <cstddef>
#include <string>

namespace Tovra::Engine {
class DeepLinks;
}

namespace Tovra::Host {

/// Deep links handed from other threads (the preview server: a page in the browser view, or a
/// second tovra-demo) to the main loop, which drains them into the engine's DeepLinks before a
/// Tick, as the operating system would deliver them. Bounded like KeyInbox. The URLs can carry
/// one-time codes: nothing here logs them.
class DeepLinkInbox {
public:
    static constexpr std::size_t MAX_PENDING = 16;

    /// Queues a URL (any thread); false when the queue is full and the URL was dropped.
    bool Push(std::string url);
    /// Pushes every queued URL to the engine's deep links, in arrival order (main thread);
    /// returns how many.
    std::size_t DrainInto(Engine::DeepLinks& deepLinks);

private:
    HandOverQueue<std::string, MAX_PENDING> queue;
};

} // namespace Tovra::Host
