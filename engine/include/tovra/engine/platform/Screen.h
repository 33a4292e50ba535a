#pragma once

#include <tovra/engine/platform/ScreenOrientation.h>

namespace Tovra::Engine {

/// The display the game draws on, as the host last reported it. Plain state: the host writes
/// it when the window or device changes, UI code (the shop's web view layout) reads it.
/// Defaults describe a common portrait phone. Sizes are device pixels, which the card's geometry
/// uses; the retained UI's style sheets and the immediate-mode GUI are laid out in logical
/// pixels, uiScale device pixels each (a 1080-pixel-wide phone is 390 logical pixels wide), so
/// a GUI font size reads as the same size in the UI's style sheets does.
struct Screen {
    /// Width in pixels.
    int width = 1080;
    /// Height in pixels.
    int height = 2400;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    /// Which orientations AutoRotation may turn to.
    bool autorotateToPortrait = true;
    bool autorotateToPortraitUpsideDown = true;
    bool autorotateToLandscapeLeft = true;
    bool autorotateToLandscapeRight = true;
    /// Device pixels per logical pixel of the retained UI.
    double uiScale = 1080.0 / 390.0;

    /// Width in logical pixels (the GUI's and the UI's screen).
    float LogicalWidth() const { return static_cast<float>(width / uiScale); }
    /// Height in logical pixels.
    float LogicalHeight() const { return static_cast<float>(height / uiScale); }
};

} // namespace Tovra::Engine
