#pragma once

#include <tovra/engine/gui/GuiStyle.h>

#include <string_view>

namespace Tovra::Engine {

/// The text measure the layout uses. It has no font data, so it estimates:
///
/// - a line is fontSize × 1.2 pixels high;
/// - a text has one line per line break plus one (an empty text still takes one line);
/// - with word wrap, each of those lines is broken greedily at spaces so that no line holds more
///   characters than fit the width, counting every character (UTF-8 code point) as
///   0.5 × fontSize wide; a single word longer than the width takes lines of its own.
///
/// A font size of zero or less measures zero.
class GuiTextMeasure {
public:
    /// The height of one line of text in this style.
    static float LineHeight(const GuiStyle& style);
    /// How many lines `text` takes in this style at `width` pixels.
    static int LineCount(std::string_view text, const GuiStyle& style, float width);
    /// The height `text` takes: LineCount × LineHeight.
    static float Height(std::string_view text, const GuiStyle& style, float width);
};

} // namespace Tovra::Engine
