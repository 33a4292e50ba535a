/*
 * Shuts down connections whose request head or body arrives too slowly, and the oldest ones when
 * too many still wait for a head. An entry sits in the heads list, the bodies list or neither, and
 * one thread sleeps until the earliest deadline at either front. One mutex guards the lists and
 * the entries' stages. An entry lives from Opened until Closed deletes it, even when its socket
 * was shut down in between.
 */
#include "ArrivalWatch.h"

#include <sys/socket.h>

#include <string_view>

namespace Tovra::Loopback {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view LATE = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Best effort: a client that is not reading loses the answer, never the watch its time.
void HangUp(int fd, std::string_view answer)
{
    if (!answer.empty()) ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace

struct ArrivalWatch::Entry {
    int fd;
    Stage stage = Stage::Off;
    Clock::time_point deadline;
    // Valid only while the stage is Head or Body; an Off entry is in no list.
    std::list<Entry*>::iterator place;
};

ArrivalWatch::ArrivalWatch(Settings chosen)
    : settings(chosen)
    , thread([this] { Watch(); })
{}

ArrivalWatch::~ArrivalWatch() { Stop(); }

void ArrivalWatch::Stop()
{
    {
        std::lock_guard lock(mutex);
        // Set under the lock, so the watch thread cannot miss the wake-up between testing it and
        // waiting.
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

ArrivalWatch::Entry* ArrivalWatch::Opened(int fd)
{
    auto* entry = new Entry{fd, Stage::Off, {}, {}};
    std::lock_guard lock(mutex);
    Place(entry, Stage::Head);
    EvictExcess();
    return entry;
}

void ArrivalWatch::HeadIn(Entry* entry, bool bodyComes)
{
    std::lock_guard lock(mutex);
    // An entry evicted or timed out is already Off and must not be queued again.
    if (entry->stage == Stage::Head) Place(entry, bodyComes ? Stage::Body : Stage::Off);
}

void ArrivalWatch::RequestIn(Entry* entry)
{
    std::lock_guard lock(mutex);
    if (entry->stage != Stage::Off) Place(entry, Stage::Off);
}

void ArrivalWatch::Idle(Entry* entry)
{
    {
        std::lock_guard lock(mutex);
        Place(entry, Stage::Head);
        EvictExcess();
    }
    changed.notify_all();
}

void ArrivalWatch::Closed(Entry* entry)
{
    {
        std::lock_guard lock(mutex);
        // Once unlisted, the entry is out of the watch thread's reach and can be deleted.
        Place(entry, Stage::Off);
    }
    delete entry;
}

// Under the lock. Each list is in deadline order, as every entry of one gets the same time.
void ArrivalWatch::Place(Entry* entry, Stage stage)
{
    if (entry->stage == Stage::Head) heads.erase(entry->place);
    if (entry->stage == Stage::Body) bodies.erase(entry->place);
    entry->stage = stage;
    if (stage == Stage::Off) return;
    auto& list = stage == Stage::Head ? heads : bodies;
    entry->deadline = Clock::now() + (stage == Stage::Head ? settings.headTime : settings.bodyTime);
    entry->place = list.insert(list.end(), entry);
    if (list.size() == 1) changed.notify_all();
}

// Under the lock.
void ArrivalWatch::EvictExcess()
{
    // With maxWaiting 2, a third arrival pushes out the front and stays itself.
    while (heads.size() > settings.maxWaiting) {
        auto* oldest = heads.front();
        HangUp(oldest->fd, {});
        Place(oldest, Stage::Off);
    }
}

void ArrivalWatch::Watch()
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        auto now = Clock::now();
        for (auto* list : {&heads, &bodies})
            while (!list->empty() && list->front()->deadline <= now) {
                auto* late = list->front();
                HangUp(late->fd, LATE);
                Place(late, Stage::Off);
            }
        // A head due in 400 ms shortens this one-second wait to 400 ms.
        auto next = now + std::chrono::seconds(1);
        if (!heads.empty()) next = std::min(next, heads.front()->deadline);
        if (!bodies.empty()) next = std::min(next, bodies.front()->deadline);
        changed.wait_until(lock, next);
    }
}

} // namespace Tovra::Loopback
