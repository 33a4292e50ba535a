/*
 * Gives the text name of a canvas render mode; a value outside the listed cases, such as one cast
 * from a stray integer, reads as "ScreenSpaceOverlay".
 */
#include <tovra/engine/gui/CanvasRenderMode.h>

namespace Tovra::Engine {

std::string_view CanvasRenderModeName(CanvasRenderMode mode)
{
    switch (mode) {
    case CanvasRenderMode::ScreenSpaceOverlay: return "ScreenSpaceOverlay";
    case CanvasRenderMode::ScreenSpaceCamera: return "ScreenSpaceCamera";
    case CanvasRenderMode::WorldSpace: return "WorldSpace";
    }
    return "ScreenSpaceOverlay";
}

} // namespace Tovra::Engine
