#pragma once

#include <tovra/engine/types/Color.h>
#include <tovra/engine/ui/ImageRef.h>
#include <tovra/engine/ui/Length.h>
#include <tovra/engine/ui/Scale.h>
#include <tovra/engine/ui/StyleKeywords.h>
#include <tovra/engine/ui/StyleProperty.h>

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace Tovra::Engine {

/// One inline style value: a number (opacity, flex shrink, rotation in degrees, border width in
/// pixels), a Length, a Color, an image reference, a scale, a flag (bold) or a keyword. Which
/// kind a property takes is fixed per property; Fits tells whether a value suits one.
class StyleValue {
public:
    // clang-format off
    StyleValue(float number) : storage(number) {}
    StyleValue(double number) : storage(static_cast<float>(number)) {}
    StyleValue(int number) : storage(static_cast<float>(number)) {}
    StyleValue(Length length) : storage(length) {}
    StyleValue(Color color) : storage(color) {}
    StyleValue(ImageRef image) : storage(std::move(image)) {}
    StyleValue(Tovra::Engine::Scale scale) : storage(scale) {}
    StyleValue(bool flag) : storage(flag) {}
    StyleValue(Tovra::Engine::Display v) : storage(v) {}
    StyleValue(Tovra::Engine::Visibility v) : storage(v) {}
    StyleValue(Tovra::Engine::Position v) : storage(v) {}
    StyleValue(Tovra::Engine::WhiteSpace v) : storage(v) {}
    StyleValue(Tovra::Engine::FlexDirection v) : storage(v) {}
    StyleValue(Tovra::Engine::Wrap v) : storage(v) {}
    StyleValue(Tovra::Engine::Align v) : storage(v) {}
    StyleValue(Tovra::Engine::Justify v) : storage(v) {}
    StyleValue(Tovra::Engine::TextAnchor v) : storage(v) {}
    // clang-format on

    /// The value as T, or null when it holds another kind. Owned by this value.
    template <class T> const T* As() const { return std::get_if<T>(&storage); }

    /// Whether this value is of the kind `property` takes.
    bool Fits(StyleProperty property) const;

    /// Compact JSON: numbers and flags as such, lengths as "10px"/"42.5%", colours as [r,g,b,a],
    /// scales as [x,y], images as their source or null, keywords as their text.
    nlohmann::json ToJson() const;
    /// Appends the same value as JSON text to `out`, without building a JSON value (the preview
    /// writes thousands a frame).
    void AppendJson(std::string& out) const;
    /// The text a style attribute uses ("flex", "42.5%", "#ff0000cc", "0.8 0.8", ...).
    std::string ToText() const;
    /// Reads a style attribute value for `property`; throws std::invalid_argument naming what is wrong.
    static StyleValue Parse(StyleProperty property, std::string_view text);

    bool operator==(const StyleValue&) const = default;

private:
    std::variant<float, Length, Color, ImageRef, Tovra::Engine::Scale, bool, Tovra::Engine::Display, Tovra::Engine::Visibility,
                 Tovra::Engine::Position, Tovra::Engine::WhiteSpace, Tovra::Engine::FlexDirection, Tovra::Engine::Wrap,
                 Tovra::Engine::Align, Tovra::Engine::Justify, Tovra::Engine::TextAnchor>
        storage;
};

} // namespace Tovra::Engine
