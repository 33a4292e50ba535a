/*
 * Converts lengths between text and a number with a unit, either pixels or percent.
 */
#include <tovra/engine/ui/Length.h>

#include "ui/StyleText.h"

#include <stdexcept>

namespace Tovra::Engine {

std::string Length::ToString() const { return StyleText::FormatNumber(value) + (unit == LengthUnit::Percent ? "%" : "px"); }

// The number in front of the unit is trimmed again by ParseNumber, so "50 %" is 50 percent. A bare
// "10" means 10 pixels.
Length Length::Parse(std::string_view text)
{
    auto trimmed = StyleText::Trim(text);
    try {
        if (trimmed.ends_with('%')) return Percent(StyleText::ParseNumber(trimmed.substr(0, trimmed.size() - 1)));
        if (trimmed.ends_with("px")) return Px(StyleText::ParseNumber(trimmed.substr(0, trimmed.size() - 2)));
        return Px(StyleText::ParseNumber(trimmed));
    } catch (const std::invalid_argument&) {
        // Thrown anew so that the message quotes the whole length.
        throw std::invalid_argument("'" + std::string(trimmed) + "' is not a length (10px or 50%)");
    }
}

} // namespace Tovra::Engine
