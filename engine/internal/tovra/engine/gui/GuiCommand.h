#pragma once

#include <tovra/engine/gui/GuiCommandKind.h>
#include <tovra/engine/gui/GuiStyle.h>
#include <tovra/engine/types/Rect.h>

#include <cstddef>
#include <string>

namespace Tovra::Engine {

/// One thing drawn during a GUI pass, as the renderer (or a test) reads it back.
struct GuiCommand {
    GuiCommandKind kind = GuiCommandKind::Box;
    /// Where it is drawn, in screen pixels, after layout.
    Rect rect;
    std::string text;
    GuiStyle style;
    /// Position in the pass's drawing order, from 0; later commands are drawn on top.
    std::size_t order = 0;

    bool operator==(const GuiCommand&) const = default;
};

} // namespace Tovra::Engine
