/*
 * Gives the text name of a canvas scale mode; a value outside the listed cases, such as one cast
 * from a stray integer, reads as "ConstantPixelSize".
 */
#include <tovra/engine/gui/CanvasScaleMode.h>

namespace Tovra::Engine {

std::string_view CanvasScaleModeName(CanvasScaleMode mode)
{
    switch (mode) {
    case CanvasScaleMode::ConstantPixelSize: return "ConstantPixelSize";
    case CanvasScaleMode::ScaleWithScreenSize: return "ScaleWithScreenSize";
    case CanvasScaleMode::ConstantPhysicalSize: return "ConstantPhysicalSize";
    }
    return "ConstantPixelSize";
}

} // namespace Tovra::Engine
