#pragma once

#include <tovra/engine/ui/ScheduledAction.h>

#include <memory>

namespace Tovra::Engine {

/// The handle of one scheduled action. Dropping the handle does not cancel the action.
class ScheduledItem {
public:
    explicit ScheduledItem(std::shared_ptr<ScheduledAction> scheduled);

    /// Runs the action `milliseconds` after it was scheduled (not after this call); negative
    /// delays count as 0. Returns this handle for chaining.
    ScheduledItem& StartingIn(long milliseconds);
    /// Drops the action if it has not run yet.
    void Cancel();
    /// Whether it ran, was cancelled, or was dropped because its element is gone.
    bool IsDone() const;

private:
    std::shared_ptr<ScheduledAction> scheduled;
};

} // namespace Tovra::Engine
