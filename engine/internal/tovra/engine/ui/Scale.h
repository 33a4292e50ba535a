#pragma once

namespace Tovra::Engine {

/// A scale factor per axis (1, 1 is the natural size).
struct Scale {
    float x = 1;
    float y = 1;

    bool operator==(const Scale&) const = default;
};

} // namespace Tovra::Engine
