/*
 * Gathers presses until BeginFrame makes them visible for one frame; keys from Key::Count up are
 * ignored.
 */
#include <tovra/engine/platform/Keyboard.h>

namespace Tovra::Engine {

void Keyboard::Press(Key key)
{
    if (key < Key::Count) pressed.set(static_cast<std::size_t>(key));
}

bool Keyboard::GetKeyDown(Key key) const { return key < Key::Count && down.test(static_cast<std::size_t>(key)); }

void Keyboard::BeginFrame()
{
    down = pressed;
    pressed.reset();
}

} // namespace Tovra::Engine
