/*
 * Rotates by swapping width and height in place; orientation is derived from those two numbers
 * alone, so no separate rotation state can disagree with them.
 */
#include "platform/ScreenRotation.h"

#include <tovra/engine/platform/Screen.h>

#include <utility>

namespace Tovra::Host {

namespace {

// A square screen counts as upright: 800 by 800 gives false.
bool Landscape(const Engine::Screen& screen) { return screen.width > screen.height; }

bool LandscapeAllowed(const Engine::Screen& screen)
{
    // Both parts must hold: a portrait lock wins even when the landscape flags are on.
    return screen.orientation != Engine::ScreenOrientation::Portrait && screen.orientation != Engine::ScreenOrientation::PortraitUpsideDown
        && (screen.autorotateToLandscapeLeft || screen.autorotateToLandscapeRight);
}

void Swap(Engine::Screen& screen) { std::swap(screen.width, screen.height); }

} // namespace

bool ScreenRotation::Turn(Engine::Screen& screen)
{
    if (Landscape(screen)) {
        Swap(screen); // upright is always allowed
        return true;
    }
    if (!LandscapeAllowed(screen)) return false;
    Swap(screen);
    return true;
}

bool ScreenRotation::KeepAllowed(Engine::Screen& screen)
{
    // Acts only on a disallowed landscape, so repeated calls are harmless: after one swap the
    // screen is upright and the next call returns false.
    if (!Landscape(screen) || LandscapeAllowed(screen)) return false;
    Swap(screen);
    return true;
}

} // namespace Tovra::Host
