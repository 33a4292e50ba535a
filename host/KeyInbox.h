#pragma once

#include <tovra/engine/platform/Key.h>

#include "HandOverQueue.h"

#include <cstddef>

namespace Tovra::Engine {
class Keyboard;
}

namespace Tovra::Host {

/// Key presses handed from other threads (the preview server) to the main loop. The keyboard
/// itself is main-thread state, so presses wait here until the loop drains them before a Tick.
/// Bounded: past MAX_PENDING presses, new ones are dropped (a page stuck in a key-repeat storm
/// must not grow memory while the engine is paused).
class KeyInbox {
public:
    static constexpr std::size_t MAX_PENDING = 256;

    /// Queues a press (any thread); false when the queue is full and the press was dropped.
    bool Push(Engine::Key key);
    /// Reports every queued press to the keyboard, in arrival order (main thread); returns how many.
    std::size_t DrainInto(Engine::Keyboard& keyboard);

private:
    HandOverQueue<Engine::Key, MAX_PENDING> queue;
};

} // namespace Tovra::Host
