#include "KeyInbox.h"

#include <tovra/engine/platform/Keyboard.h>

namespace Tovra::Host {

bool KeyInbox::Push(Engine::Key key)
{
    std::lock_guard lock(mutex);
    if (pending.size() >= MAX_PENDING) return false;
    pending.push_back(key);
    return true;
}

std::size_t KeyInbox::DrainInto(Engine::Keyboard& keyboard)
{
    std::vector<Engine::Key> taken;
    {
        std::lock_guard lock(mutex);
        taken.swap(pending);
    }
    for (auto key : taken) keyboard.Press(key);
    return taken.size();
}

} // namespace Tovra::Host
