#pragma once

#include <tovra/engine/scene/Lifeline.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovra::Engine {

class VisualElement;

/// One pending action of an element's scheduler, shared by the UiSystem (which runs it) and
/// the ScheduledItem handle (which can move or cancel it).
struct ScheduledAction {
    std::function<void()> action;
    std::int64_t scheduledAtTicks = 0; ///< engine time when it was scheduled
    std::int64_t dueTicks = 0;         ///< first engine time at which it may run
    std::weak_ptr<VisualElement> owner;
    Lifeline bound;    ///< the component or object the action was bound to, if any
    bool done = false; ///< ran, was cancelled, or its element is gone
};

} // namespace Tovra::Engine
