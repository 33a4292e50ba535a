/*
 * Supplies the built-in look: light text, centred on a nearly opaque dark panel for boxes, wrapped
 * from the upper left for labels. Style fields not set here keep GuiStyle's defaults.
 */
#include <tovra/engine/gui/GuiSkin.h>

namespace Tovra::Engine {

GuiSkin GuiSkin::Default()
{
    GuiSkin skin;
    skin.box.fontSize = 14;
    skin.box.textColor = {0.8f, 0.8f, 0.8f, 1};
    skin.box.background = {0.1f, 0.1f, 0.1f, 0.85f};
    skin.box.alignment = TextAnchor::UpperCenter;
    skin.label.fontSize = 14;
    skin.label.textColor = {0.9f, 0.9f, 0.9f, 1};
    skin.label.alignment = TextAnchor::UpperLeft;
    skin.label.wordWrap = true;
    return skin;
}

} // namespace Tovra::Engine
