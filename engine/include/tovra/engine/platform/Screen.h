#pragma once

#include <tovra/engine/platform/ScreenOrientation.h>

namespace Tovra::Engine {

/// The display the game draws on, as the host last reported it. Plain state: the host writes
/// it when the window or device changes, UI code (the shop's web view layout) reads it.
/// Defaults describe a common portrait phone.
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
};

} // namespace Tovra::Engine
