#pragma once

namespace Tovra::Engine {
struct Screen;
}

namespace Tovra::Host {

/// Turning the desktop's phone, as a player turns a real one: the screen's width and height swap,
/// but only into an orientation the app allows (its auto-rotation flags); a locked app stays
/// upright, and turns back upright once it locks while lying on its side.
class ScreenRotation {
public:
    ScreenRotation() = delete;

    /// Turns the phone a quarter; false (nothing changes) when the app does not allow the new side.
    static bool Turn(Engine::Screen& screen);
    /// Back to portrait when the screen lies in landscape but the app no longer allows it; true
    /// when it turned.
    static bool KeepAllowed(Engine::Screen& screen);
};

} // namespace Tovra::Host
