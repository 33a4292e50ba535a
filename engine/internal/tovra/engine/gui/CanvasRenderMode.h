#pragma once

#include <string_view>

namespace Tovra::Engine {

/// Where a canvas is drawn.
enum class CanvasRenderMode {
    ScreenSpaceOverlay, ///< over everything, in screen pixels
    ScreenSpaceCamera,
    WorldSpace,
};

/// The mode's name as written here; a static string.
std::string_view CanvasRenderModeName(CanvasRenderMode mode);

} // namespace Tovra::Engine
