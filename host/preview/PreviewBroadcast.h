#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tovra::Host {

/// The hand-over between the engine's main thread and the preview's viewer threads.
///
/// Model: the main thread publishes one message per frame that changed something; each gets the
/// next sequence number and is kept in a bounded ring. A viewer is a cursor into that sequence.
/// A viewer that joins (or falls so far behind that the ring no longer holds what it missed)
/// asks for a snapshot: the main thread sees SnapshotWanted() at its next frame end and
/// publishes the whole state, stamped with the sequence number of the last message it already
/// contains, so the viewer continues exactly after it. Viewers wait on a condition variable with
/// a timeout, never forever, so a quiet engine still lets them send heartbeats and notice
/// Close(). Thread-safe throughout.
class PreviewBroadcast {
public:
    /// How many frame messages the ring keeps for slow viewers.
    explicit PreviewBroadcast(std::size_t capacity = 512);

    // --- main thread
    /// Appends one frame message (already serialised JSON) and wakes the viewers.
    void Publish(std::string message);
    /// Whether some viewer waits for a snapshot.
    bool SnapshotWanted() const;
    /// Publishes the full state as of the last message published; answers every waiting viewer.
    void PublishSnapshot(std::string snapshot);
    /// The same for a snapshot whose text is these pieces one after the other. The pieces are
    /// shared, never changed, and joined by the viewer threads: a frame that answers a viewer
    /// then only hands over what the state already holds as text.
    void PublishSnapshot(std::vector<std::shared_ptr<const std::string>> pieces);
    /// Wakes every viewer for good: their waits return closed from now on.
    void Close();

    // --- viewer threads
    /// Asks for a snapshot; returns the ticket WaitSnapshot waits for.
    std::uint64_t RequestSnapshot();
    /// A snapshot and the sequence number it covers.
    struct Snapshot {
        std::string text;
        std::uint64_t sequence = 0;
    };
    /// Waits up to `timeout` for a snapshot answering `ticket`; none on timeout or when closed.
    std::optional<Snapshot> WaitSnapshot(std::uint64_t ticket, std::chrono::milliseconds timeout);

    /// What a viewer gets from WaitMessages.
    struct Batch {
        std::vector<std::string> messages; ///< in order, each after the cursor
        std::uint64_t cursor = 0;          ///< the sequence number of the last message returned
        bool lost = false;                 ///< the ring dropped messages the viewer needed: resync
        bool closed = false;
    };
    /// Waits up to `timeout` for messages after `cursor`. An empty, not-lost, not-closed batch
    /// means the wait timed out (time for a heartbeat).
    Batch WaitMessages(std::uint64_t cursor, std::chrono::milliseconds timeout);

    /// Whether Close() was called.
    bool Closed() const;

private:
    std::size_t capacity;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> ring;   ///< the newest messages, ring.back() has lastSequence
    std::uint64_t lastSequence = 0; ///< 0: nothing published yet
    std::uint64_t ticketsIssued = 0;
    std::uint64_t ticketsAnswered = 0;
    std::vector<std::shared_ptr<const std::string>> snapshotPieces;
    std::uint64_t snapshotSequence = 0;
    bool closed = false;
};

} // namespace Tovra::Host
