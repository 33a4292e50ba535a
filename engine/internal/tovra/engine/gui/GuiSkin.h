#pragma once

#include <tovra/engine/gui/GuiStyle.h>

namespace Tovra::Engine {

/// The styles the GUI uses when a call names none.
struct GuiSkin {
    /// Boxes: a dark translucent panel with centred light text.
    GuiStyle box;
    /// Labels: light text at the upper left, wrapping.
    GuiStyle label;

    /// The built-in skin.
    static GuiSkin Default();
};

} // namespace Tovra::Engine
