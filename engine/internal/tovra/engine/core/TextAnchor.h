#pragma once

#include <string_view>

namespace Tovra::Engine {

/// Where text sits inside its rectangle: vertical position first, then horizontal.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// The anchor's name as written here ("MiddleCenter"); a static string.
std::string_view TextAnchorName(TextAnchor anchor);

} // namespace Tovra::Engine
