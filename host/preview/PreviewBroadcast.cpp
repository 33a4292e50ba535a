/*
 * Passes strings from a publishing thread to waiting readers through a bounded ring, plus a single
 * snapshot slot answered by ticket. One mutex guards this state and one condition variable serves
 * both kinds of wait, so notify_all is needed: a single wake-up could go to a reader whose
 * condition is still false.
 */
#include "preview/PreviewBroadcast.h"

namespace Tovra::Host {

PreviewBroadcast::PreviewBroadcast(std::size_t capacity)
    : capacity(capacity == 0 ? 1 : capacity)
{}

void PreviewBroadcast::Publish(std::string message)
{
    {
        std::lock_guard lock(mutex);
        ring.push_back(std::move(message));
        if (ring.size() > capacity) ring.pop_front();
        ++lastSequence;
    }
    changed.notify_all();
}

bool PreviewBroadcast::SnapshotWanted() const
{
    std::lock_guard lock(mutex);
    return ticketsAnswered < ticketsIssued;
}

void PreviewBroadcast::PublishSnapshot(std::string text)
{
    {
        std::lock_guard lock(mutex);
        snapshot.text = std::move(text);
        snapshot.sequence = lastSequence;
        // One snapshot answers all tickets issued so far: with 3 issued and 1 answered, tickets 2
        // and 3 are both served. A ticket issued later needs another snapshot.
        ticketsAnswered = ticketsIssued;
    }
    changed.notify_all();
}

void PreviewBroadcast::Close()
{
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    changed.notify_all();
}

bool PreviewBroadcast::Closed() const
{
    std::lock_guard lock(mutex);
    return closed;
}

std::uint64_t PreviewBroadcast::RequestSnapshot()
{
    std::lock_guard lock(mutex);
    return ++ticketsIssued;
}

std::optional<PreviewBroadcast::Snapshot> PreviewBroadcast::WaitSnapshot(std::uint64_t ticket, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    bool ready = changed.wait_for(lock, timeout, [&] { return closed || ticketsAnswered >= ticket; });
    if (!ready || closed) return std::nullopt;
    return snapshot;
}

PreviewBroadcast::Batch PreviewBroadcast::WaitMessages(std::uint64_t cursor, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, timeout, [&] { return closed || lastSequence > cursor; });
    Batch batch;
    batch.cursor = cursor;
    if (closed) {
        batch.closed = true;
        return batch;
    }
    if (lastSequence <= cursor) return batch;
    // With lastSequence 10 and 4 messages kept, oldest is 7: cursor 6 gets 7 to 10, while cursor 5
    // has missed message 6 and is told so, its cursor unchanged.
    std::uint64_t oldest = lastSequence - ring.size() + 1;
    if (cursor + 1 < oldest) {
        batch.lost = true;
        return batch;
    }
    for (auto sequence = cursor + 1; sequence <= lastSequence; ++sequence) batch.messages.push_back(ring[sequence - oldest]);
    batch.cursor = lastSequence;
    return batch;
}

} // namespace Tovra::Host
