#pragma once

namespace Tovra::Engine {

/// How the game's picture is turned on the display. AutoRotation lets the device follow the
/// way it is held, within what the Screen's autorotate flags allow.
enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

} // namespace Tovra::Engine
