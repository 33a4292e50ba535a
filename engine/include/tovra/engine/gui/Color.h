#pragma once

namespace Tovra::Engine {

/// A colour with red, green, blue and alpha channels, each 0 to 1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    bool operator==(const Color&) const = default;
};

} // namespace Tovra::Engine
