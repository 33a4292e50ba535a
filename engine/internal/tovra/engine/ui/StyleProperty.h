#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace Tovra::Engine {

/// Every inline style property an element can carry. Per-side values are separate properties.
enum class StyleProperty {
    Display,
    Visibility,
    Opacity,
    Position,
    Top,
    Left,
    Width,
    Height,
    MaxHeight,
    BackgroundColor,
    BackgroundImage,
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderTopColor,
    BorderRightColor,
    BorderBottomColor,
    BorderLeftColor,
    BorderTopLeftRadius,
    BorderTopRightRadius,
    BorderBottomRightRadius,
    BorderBottomLeftRadius,
    PaddingTop,
    PaddingRight,
    PaddingBottom,
    PaddingLeft,
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginLeft,
    FontSize,
    FontBold,
    TextColor,
    TextAnchor,
    WhiteSpace,
    FlexDirection,
    FlexWrap,
    FlexShrink,
    AlignItems,
    JustifyContent,
    Rotation,
    Scale,
};

inline constexpr std::size_t STYLE_PROPERTY_COUNT = static_cast<std::size_t>(StyleProperty::Scale) + 1;

/// The property's name in style attributes and the journal ("left", "border-top-width", ...).
std::string_view StylePropertyName(StyleProperty property);
/// The property of a name, or none for an unknown name.
std::optional<StyleProperty> StylePropertyFromName(std::string_view name);

} // namespace Tovra::Engine
