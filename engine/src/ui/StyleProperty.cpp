/*
 * Translates between style properties and their names in layout text. One table serves both
 * directions, with the position of a name equal to the numeric value of its enumerator, so the
 * table and the enum must change together.
 */
#include <tovra/engine/ui/StyleProperty.h>

#include <array>

namespace Tovra::Engine {

namespace {

// In enumerator order.
// clang-format off
constexpr std::array<std::string_view, STYLE_PROPERTY_COUNT> NAMES = {
    "display", "visibility", "opacity", "position", "top", "left", "width", "height", "max-height",
    "background-color", "background-image", "border-top-width", "border-right-width", "border-bottom-width",
    "border-left-width", "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
    "border-top-left-radius", "border-top-right-radius", "border-bottom-right-radius", "border-bottom-left-radius",
    "padding-top", "padding-right", "padding-bottom", "padding-left", "margin-top", "margin-right",
    "margin-bottom", "margin-left", "font-size", "font-bold", "color", "text-anchor", "white-space",
    "flex-direction", "flex-wrap", "flex-shrink", "align-items", "justify-content", "rotate", "scale",
};
// clang-format on

} // namespace

// No range check: the property must be a real enumerator.
std::string_view StylePropertyName(StyleProperty property) { return NAMES[static_cast<std::size_t>(property)]; }

// Compares names exactly, including case: "opacity" is found at index 2 and becomes the enumerator
// with value 2, while "Opacity" gives nullopt.
std::optional<StyleProperty> StylePropertyFromName(std::string_view name)
{
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name) return static_cast<StyleProperty>(i);
    return std::nullopt;
}

} // namespace Tovra::Engine
