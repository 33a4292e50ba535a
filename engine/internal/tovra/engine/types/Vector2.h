#pragma once

namespace Tovra::Engine {

/// A 2-D point or direction in screen pixels (origin top-left, y growing downwards).
struct Vector2 {
    float x = 0;
    float y = 0;

    bool operator==(const Vector2&) const = default;
};

} // namespace Tovra::Engine
