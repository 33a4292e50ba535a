#pragma once

#include <tovra/engine/gui/CanvasRenderMode.h>
#include <tovra/engine/scene/Component.h>

namespace Tovra::Engine {

/// Marks an object (and its children) as drawn on a canvas. Plain settings the preview reads.
class Canvas : public Component {
public:
    Canvas() = default;

    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    /// Canvases with a higher order are drawn on top.
    int sortingOrder = 0;
};

} // namespace Tovra::Engine
