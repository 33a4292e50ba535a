/*
 * A handle that delays or cancels an action through the record it shares with the scheduler.
 */
#include <tovra/engine/ui/ScheduledItem.h>

#include <tovra/engine/core/FrameTime.h>

namespace Tovra::Engine {

ScheduledItem::ScheduledItem(std::shared_ptr<ScheduledAction> scheduled)
    : scheduled(std::move(scheduled))
{}

ScheduledItem& ScheduledItem::StartingIn(long milliseconds)
{
    if (milliseconds < 0) milliseconds = 0;
    // Counted from the time of scheduling, not from now, so a second call replaces the first
    // delay.
    scheduled->dueTicks = scheduled->scheduledAtTicks + static_cast<std::int64_t>(milliseconds) * (FrameTime::TICKS_PER_SECOND / 1000);
    return *this;
}

void ScheduledItem::Cancel()
{
    scheduled->done = true;
    // Releases what the action captured, even while others still hold the record.
    scheduled->action = nullptr;
}

bool ScheduledItem::IsDone() const { return scheduled->done; }

} // namespace Tovra::Engine
