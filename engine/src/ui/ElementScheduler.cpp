/*
 * Wraps a callback in a shared ScheduledAction and passes it to the UiSystem. The returned
 * ScheduledItem holds the same record, so the caller can still delay or cancel the action.
 */
#include <tovra/engine/ui/ElementScheduler.h>

#include <tovra/engine/ui/UiSystem.h>

namespace Tovra::Engine {

ElementScheduler::ElementScheduler(UiSystem& ui, std::weak_ptr<VisualElement> owner)
    : ui(&ui)
    , owner(std::move(owner))
{}

ScheduledItem ElementScheduler::Execute(std::function<void()> action) { return Add(Lifeline{}, std::move(action)); }

ScheduledItem ElementScheduler::Execute(const Object& owner, std::function<void()> action)
{
    // The parameter hides the member of the same name: this object becomes the action's lifeline,
    // while Add stores the element's weak pointer.
    return Add(Lifeline(owner), std::move(action));
}

ScheduledItem ElementScheduler::Add(Lifeline bound, std::function<void()> action)
{
    auto scheduled = std::make_shared<ScheduledAction>();
    scheduled->action = std::move(action);
    scheduled->bound = std::move(bound);
    scheduled->scheduledAtTicks = ui->NowTicks();
    // Due at once by default; StartingIn moves this later.
    scheduled->dueTicks = scheduled->scheduledAtTicks;
    scheduled->owner = owner;
    // An element not held by shared_ptr can never be seen alive again: drop at once.
    if (owner.expired() || !scheduled->action) scheduled->done = true;
    else ui->Schedule(scheduled);
    return ScheduledItem(scheduled);
}

} // namespace Tovra::Engine
