/*
 * Carries key presses between threads: DrainInto empties the queue under its lock, then presses
 * each key unlocked.
 */
#include "KeyInbox.h"

#include <tovra/engine/platform/Keyboard.h>

namespace Tovra::Host {

bool KeyInbox::Push(Engine::Key key)
{
    return queue.Push(key);
}

std::size_t KeyInbox::DrainInto(Engine::Keyboard& keyboard)
{
    auto taken = queue.TakeAll();
    for (auto key : taken) keyboard.Press(key);
    return taken.size();
}

} // namespace Tovra::Host
