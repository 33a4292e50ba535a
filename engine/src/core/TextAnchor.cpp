/*
 * Names each anchor with a literal, so the returned view stays valid for the whole run.
 */
#include <tovra/engine/core/TextAnchor.h>

namespace Tovra::Engine {

std::string_view TextAnchorName(TextAnchor anchor)
{
    switch (anchor) {
    case TextAnchor::UpperLeft: return "UpperLeft";
    case TextAnchor::UpperCenter: return "UpperCenter";
    case TextAnchor::UpperRight: return "UpperRight";
    case TextAnchor::MiddleLeft: return "MiddleLeft";
    case TextAnchor::MiddleCenter: return "MiddleCenter";
    case TextAnchor::MiddleRight: return "MiddleRight";
    case TextAnchor::LowerLeft: return "LowerLeft";
    case TextAnchor::LowerCenter: return "LowerCenter";
    case TextAnchor::LowerRight: return "LowerRight";
    }
    // Reached only by a value outside the enumerators listed above, such as a cast integer.
    return "UpperLeft";
}

} // namespace Tovra::Engine
