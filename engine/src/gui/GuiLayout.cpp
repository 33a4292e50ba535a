/*
 * Stacks the items of one area from top to bottom. Fixed items keep their height, flexible ones
 * split what is left, and Resolve writes the rectangles back into the commands by index.
 */
#include <tovra/engine/gui/GuiLayout.h>

#include <algorithm>

namespace Tovra::Engine {

GuiLayout::GuiLayout(Rect area)
    : area(area)
{}

void GuiLayout::AddFixed(float height, std::size_t command) { items.push_back({height, false, command}); }

void GuiLayout::AddFlexible() { items.push_back({0, true, NO_COMMAND}); }

void GuiLayout::Resolve(std::vector<GuiCommand>& commands) const
{
    float fixed = 0;
    int flexible = 0;
    for (const auto& item : items) {
        if (item.flexible) ++flexible;
        else fixed += item.height;
    }
    // Height 100 with 40 fixed and two flexible items gives 30 each. Overfull content gives 0 and
    // runs past the bottom edge.
    const float share = flexible > 0 ? std::max(0.0f, area.height - fixed) / static_cast<float>(flexible) : 0.0f;
    float y = area.y;
    for (const auto& item : items) {
        const float height = item.flexible ? share : item.height;
        if (item.command != NO_COMMAND && item.command < commands.size()) commands[item.command].rect = Rect{area.x, y, area.width, height};
        y += height;
    }
}

} // namespace Tovra::Engine
