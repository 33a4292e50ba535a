#pragma once

#include <string_view>

namespace Tovra::Engine {

/// How a canvas scaler sizes its canvas.
enum class CanvasScaleMode {
    ConstantPixelSize,
    ScaleWithScreenSize, ///< scale so the reference resolution fits the screen
    ConstantPhysicalSize,
};

/// The mode's name as written here; a static string.
std::string_view CanvasScaleModeName(CanvasScaleMode mode);

} // namespace Tovra::Engine
