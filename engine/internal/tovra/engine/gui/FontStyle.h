#pragma once

#include <string_view>

namespace Tovra::Engine {

/// The weight and slant a label's text is drawn with.
enum class FontStyle {
    Normal,
    Bold,
    Italic,
    BoldAndItalic,
};

/// The style's name as written here ("Bold"); a static string.
std::string_view FontStyleName(FontStyle style);

} // namespace Tovra::Engine
