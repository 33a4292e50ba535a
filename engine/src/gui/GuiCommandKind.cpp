/*
 * Gives the lower-case kind name used in the draw list, with "box" for unlisted values.
 */
#include <tovra/engine/gui/GuiCommandKind.h>

namespace Tovra::Engine {

std::string_view GuiCommandKindName(GuiCommandKind kind)
{
    switch (kind) {
    case GuiCommandKind::Box: return "box";
    case GuiCommandKind::Label: return "label";
    }
    return "box";
}

} // namespace Tovra::Engine
