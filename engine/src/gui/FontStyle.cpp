/*
 * Gives the text name of a font style, as used in the exported draw list; a value outside the
 * listed cases reads as "Normal".
 */
#include <tovra/engine/gui/FontStyle.h>

namespace Tovra::Engine {

std::string_view FontStyleName(FontStyle style)
{
    switch (style) {
    case FontStyle::Normal: return "Normal";
    case FontStyle::Bold: return "Bold";
    case FontStyle::Italic: return "Italic";
    case FontStyle::BoldAndItalic: return "BoldAndItalic";
    }
    return "Normal";
}

} // namespace Tovra::Engine
