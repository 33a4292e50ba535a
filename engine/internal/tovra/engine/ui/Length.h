#pragma once

#include <string>
#include <string_view>

namespace Tovra::Engine {

enum class LengthUnit { Pixel, Percent };

/// A length of an inline style value: pixels or a percentage of the parent's size.
struct Length {
    float value = 0;
    LengthUnit unit = LengthUnit::Pixel;

    static Length Px(float pixels) { return {pixels, LengthUnit::Pixel}; }
    static Length Percent(float percent) { return {percent, LengthUnit::Percent}; }

    /// "10px", "42.5%" (at most three decimals, as the journal and the style attribute write it).
    std::string ToString() const;
    /// Reads "10px", "42.5%" or a bare number (pixels); throws std::invalid_argument otherwise.
    static Length Parse(std::string_view text);

    bool operator==(const Length&) const = default;
};

} // namespace Tovra::Engine
