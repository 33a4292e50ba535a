/*
 * A new event has the given element as both target and current.
 */
#include <tovra/engine/ui/ClickEvent.h>

namespace Tovra::Engine {

ClickEvent::ClickEvent(VisualElement& target)
    : target(&target)
    , current(&target)
{}

} // namespace Tovra::Engine
