#pragma once

#include <tovra/engine/gui/CanvasScaleMode.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/types/Vector2.h>

namespace Tovra::Engine {

/// How the canvas on the same object scales with the screen. Plain settings the preview reads.
class CanvasScaler : public Component {
public:
    CanvasScaler() = default;

    CanvasScaleMode uiScaleMode = CanvasScaleMode::ConstantPixelSize;
    /// The resolution the content was laid out for, in pixels (ScaleWithScreenSize).
    Vector2 referenceResolution{800, 600};
};

} // namespace Tovra::Engine
