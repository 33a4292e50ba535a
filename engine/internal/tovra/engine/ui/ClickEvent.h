#pragma once

#include <tovra/engine/ui/Phase.h>

namespace Tovra::Engine {

class VisualElement;

/// One click on its way through the tree. Handlers get it by reference for the length of
/// the dispatch only; the elements it names are kept alive for that long by the dispatcher.
class ClickEvent {
public:
    explicit ClickEvent(VisualElement& target);

    /// The element that was clicked (after pass-through of picking-ignore elements).
    VisualElement& Target() const { return *target; }
    /// The element whose handler is running now.
    VisualElement& CurrentTarget() const { return *current; }
    /// The phase the running handler was registered for.
    Phase CurrentPhase() const { return phase; }

    /// Lets the handlers of the current element finish, then ends the route: no further element
    /// gets the click (the target's own press action still runs if the click reached it).
    void StopPropagation() { stopped = true; }
    bool IsPropagationStopped() const { return stopped; }

private:
    friend class VisualElement;
    VisualElement* target;
    VisualElement* current;
    Phase phase = Phase::TrickleDown;
    bool stopped = false;
};

} // namespace Tovra::Engine
