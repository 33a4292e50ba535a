#pragma once

#include <tovra/engine/core/TextAnchor.h>
#include <tovra/engine/gui/FontStyle.h>
#include <tovra/engine/types/Color.h>

namespace Tovra::Engine {

/// How a box or label is drawn: plain values the GUI copies into each draw command.
struct GuiStyle {
    /// Font size in pixels; also what the layout measures text height by (see GuiTextMeasure).
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    Color textColor{1, 1, 1, 1};
    /// Fill behind the text; fully transparent draws no background.
    Color background{0, 0, 0, 0};
    TextAnchor alignment = TextAnchor::UpperLeft;
    /// Whether text breaks into several lines to fit the width it is given.
    bool wordWrap = false;

    bool operator==(const GuiStyle&) const = default;
};

} // namespace Tovra::Engine
