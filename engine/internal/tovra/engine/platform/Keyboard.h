#pragma once

#include <tovra/engine/platform/Key.h>

#include <bitset>

namespace Tovra::Engine {

/// Key-down state for the current frame. The host reports presses as they happen; a press
/// reads as "down" during exactly the next frame.
class Keyboard {
public:
    /// Records a press for the next frame (host side).
    void Press(Key key);
    /// True when the key went down in this frame.
    bool GetKeyDown(Key key) const;

    /// Frame step: presses reported since the last frame become this frame's key-downs.
    void BeginFrame();

private:
    static constexpr std::size_t KEY_COUNT = static_cast<std::size_t>(Key::Count);
    std::bitset<KEY_COUNT> pressed;
    std::bitset<KEY_COUNT> down;
};

} // namespace Tovra::Engine
