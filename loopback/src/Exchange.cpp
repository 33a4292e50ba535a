/*
 * Passes a provided answer's bytes from the handler thread to the library's event loop through one
 * string and a read offset, both under one mutex. Write appends and blocks at the high-water mark
 * until Read has taken enough. When Read comes up empty, the library side suspends the connection
 * and calls WaitForBytes, which sets `waiting`; the next Write, End or Gone clears it and resumes
 * the connection.
 */
#include "Exchange.h"

#include <tovra/loopback/DataSink.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tovra::Loopback {

namespace {

// Enough for any event-stream burst; a client further behind holds its writer back.
constexpr std::size_t HIGH_WATER = 256 * 1024;

} // namespace

Exchange::Exchange(MHD_Connection* c, std::string target)
    : connection(c)
{
    request.target = std::move(target);
}

bool Exchange::Write(const char* data, std::size_t size)
{
    bool wake = false;
    {
        std::unique_lock lock(mutex);
        // Tested before the append, so one write may overshoot: with 262143 bytes pending, a write
        // of any size still goes in whole.
        drained.wait(lock, [&] { return gone || ended || pending.size() - start < HIGH_WATER; });
        if (gone || ended || (stopping && *stopping)) return false;
        if (start == pending.size()) {
            pending.clear();
            start = 0;
        }
        pending.append(data, size);
        written += size;
        wake = std::exchange(waiting, false);
    }
    if (wake) resume();
    return true;
}

void Exchange::End(bool complete)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex);
        if (ended) return;
        ended = true;
        whole = complete;
        wake = std::exchange(waiting, false);
    }
    drained.notify_all();
    if (wake) resume();
}

void Exchange::Gone()
{
    bool wake = false;
    {
        std::lock_guard lock(mutex);
        gone = true;
        wake = std::exchange(waiting, false);
    }
    drained.notify_all();
    if (wake) resume();
}

Exchange::Take Exchange::Read(char* buffer, std::size_t max, std::size_t& taken)
{
    std::lock_guard lock(mutex);
    // Queued bytes go out before an end or a break is told: an answer ended with 10 bytes unread
    // gives Bytes first, then End.
    if (start < pending.size()) {
        taken = std::min(max, pending.size() - start);
        std::memcpy(buffer, pending.data() + start, taken);
        start += taken;
        drained.notify_all();
        return Take::Bytes;
    }
    if (ended) return whole ? Take::End : Take::Broken;
    return gone ? Take::Broken : Take::Empty;
}

bool Exchange::Over()
{
    std::lock_guard lock(mutex);
    return ended || gone;
}

bool Exchange::WaitForBytes()
{
    std::lock_guard lock(mutex);
    // Checked again under the lock, as a Write may have slipped in since the empty Read; waiting
    // then would miss its wake.
    if (start < pending.size() || ended || gone) return false;
    waiting = true;
    return true;
}

bool DataSink::write(const char* data, std::size_t size) { return exchange.Write(data, size); }

void DataSink::done() { exchange.End(true); }

} // namespace Tovra::Loopback
