#pragma once

#include <tovra/engine/gui/GuiCommand.h>
#include <tovra/engine/types/Rect.h>

#include <cstddef>
#include <limits>
#include <vector>

namespace Tovra::Engine {

/// The vertical flow of one layout area. Items are added in drawing order while the area is
/// open and only placed when it closes, because a flexible space's share depends on everything
/// after it:
///
/// - fixed items (labels, spaces) take their own height, full area width, stacked from the top;
/// - the height left over (area height minus the fixed heights, never below zero) is split
///   equally between the flexible spaces;
/// - content taller than the area runs past its bottom edge; nothing is clipped or squeezed.
class GuiLayout {
public:
    /// Marks an item that occupies space but draws nothing (a fixed space).
    static constexpr std::size_t NO_COMMAND = std::numeric_limits<std::size_t>::max();

    /// An empty flow over `area` (screen pixels).
    explicit GuiLayout(Rect area);

    /// The area's rectangle in screen pixels.
    const Rect& Area() const { return area; }
    /// Appends an item `height` pixels high; `command` is the index of the draw command it places,
    /// or NO_COMMAND.
    void AddFixed(float height, std::size_t command = NO_COMMAND);
    /// Appends a flexible space.
    void AddFlexible();
    /// Writes the placed rectangle of every item's command into `commands` (indices as given).
    void Resolve(std::vector<GuiCommand>& commands) const;

private:
    struct Item {
        float height;
        bool flexible;
        std::size_t command;
    };
    Rect area;
    std::vector<Item> items;
};

} // namespace Tovra::Engine
