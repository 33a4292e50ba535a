#pragma once

#include <tovra/engine/scene/Lifeline.h>
#include <tovra/engine/ui/ScheduledItem.h>

#include <functional>
#include <memory>

namespace Tovra::Engine {

class UiSystem;
class VisualElement;

/// An element's scheduler. Actions run once, on the UI update of the first frame whose engine
/// time is at or past their due time. An action belongs to its element: it runs while the
/// element object is alive, attached to a tree or not, and is dropped unrun once the last handle
/// to the element is gone (it does not keep the element alive).
class ElementScheduler {
public:
    ElementScheduler(UiSystem& ui, std::weak_ptr<VisualElement> owner);

    /// Schedules `action` for the next UI update (move it with StartingIn).
    ScheduledItem Execute(std::function<void()> action);
    /// The same, bound to `owner` (a component or scene object) as well: dropped unrun once
    /// either the owner or the element is gone.
    ScheduledItem Execute(const Object& owner, std::function<void()> action);

private:
    ScheduledItem Add(Lifeline bound, std::function<void()> action);

    UiSystem* ui;
    std::weak_ptr<VisualElement> owner;
};

} // namespace Tovra::Engine
