#pragma once

namespace Tovra::Engine {

/// An RGBA colour, each channel 0 to 1.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    bool operator==(const Color&) const = default;
};

} // namespace Tovra::Engine
