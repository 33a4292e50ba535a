#pragma once

#include <tovra/engine/time/WallClock.h>

#include <atomic>
#include <cstdint>

namespace Tovra::Engine {

/// A clock that only moves when told to, in a zone with one fixed offset. Tests use it to pin
/// "now" and the zone; it may be read from other threads while a test moves it.
class ManualWallClock final : public WallClock {
public:
    /// Starts at the given UTC instant with the given offset (seconds east of UTC).
    explicit ManualWallClock(std::int64_t utcUnixMicroseconds = 0, int utcOffsetSeconds = 0);

    /// The instant it was last set or moved to.
    std::int64_t UtcUnixMicroseconds() const override;
    /// The fixed offset, whatever the instant.
    int UtcOffsetSecondsAt(std::int64_t unixSeconds) const override;

    /// Sets "now" to a UTC instant.
    void SetUtcUnixMicroseconds(std::int64_t utcUnixMicroseconds);
    /// Sets the zone's offset, seconds east of UTC.
    void SetUtcOffsetSeconds(int utcOffsetSeconds);
    /// Moves "now" by a number of seconds (negative moves back), rounded to the microsecond.
    void AdvanceSeconds(double seconds);
    /// Sets "now" so that NowLocal() reads this local time under the current offset (to the
    /// microsecond: ticks below a microsecond are dropped).
    void SetLocal(DateTime local);

private:
    std::atomic<std::int64_t> micros;
    std::atomic<int> offsetSeconds;
};

} // namespace Tovra::Engine
