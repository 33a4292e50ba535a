#pragma once

#include <string>

namespace Tovra::Engine {

/// A background image by path or URL; an empty source means "no image" (which, set inline,
/// hides an image the style sheet would give).
struct ImageRef {
    std::string source;

    bool IsNone() const { return source.empty(); }
    bool operator==(const ImageRef&) const = default;
};

} // namespace Tovra::Engine
