/*
 * Passes messages and snapshots from a publisher to waiting viewers under one mutex and one
 * condition variable. Messages are numbered from 1 and the latest are kept in a ring; a viewer
 * waits with the number of the last one it has. For a snapshot, a viewer draws a ticket, the
 * publisher sees it through SnapshotWanted, and PublishSnapshot answers it. The snapshot carries
 * the message number it was published at, from which a viewer can go on with WaitMessages.
 */
#include "preview/PreviewBroadcast.h"

#include <utility>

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

void PreviewBroadcast::PublishSnapshot(std::string text) { PublishSnapshot({std::make_shared<const std::string>(std::move(text))}); }

void PreviewBroadcast::PublishSnapshot(std::vector<std::shared_ptr<const std::string>> pieces)
{
    std::vector<std::shared_ptr<const std::string>> replaced;
    {
        std::lock_guard lock(mutex);
        replaced = std::exchange(snapshotPieces, std::move(pieces));
        snapshotSequence = lastSequence;
        // One snapshot answers every ticket drawn so far: with 3, 4 and 5 open, all three waits
        // end.
        ticketsAnswered = ticketsIssued;
    }
    changed.notify_all();
    // The old pieces die here, outside the lock, unless a viewer still joins them.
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
    // Only the pointers are copied under the lock; they keep the pieces alive while the text is
    // joined without holding up the publisher.
    auto pieces = snapshotPieces;
    Snapshot snapshot;
    snapshot.sequence = snapshotSequence;
    lock.unlock();
    std::size_t size = 0;
    for (const auto& piece : pieces) size += piece->size();
    snapshot.text.reserve(size);
    for (const auto& piece : pieces) snapshot.text += *piece;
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
    // With lastSequence 10 and 4 messages in the ring, the oldest is 7. Cursor 6 gets 7 to 10,
    // from ring indexes 0 to 3; cursor 5 has missed message 6, so the batch is marked lost and its
    // cursor stays at 5.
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
