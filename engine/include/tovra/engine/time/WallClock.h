#pragma once

#include <tovra/engine/time/DateTime.h>

#include <cstdint>

namespace Tovra::Engine {

/// Where "now" and the local time zone come from.
///
/// Everything that shows or stamps a wall-clock time asks a WallClock instead of the system, so
/// tests can fix the zone and move time with ManualWallClock. Implementations answer two
/// questions: the current UTC instant, and the local offset in force at an instant (which
/// changes across daylight-saving transitions). The conversions to local DateTime values are
/// built on those two and shared by every clock.
class WallClock {
public:
    virtual ~WallClock() = default;

    /// Microseconds since 1970-01-01T00:00:00Z, now.
    virtual std::int64_t UtcUnixMicroseconds() const = 0;
    /// Seconds east of UTC of the local time zone at that instant (e.g. 3600 for UTC+1).
    virtual int UtcOffsetSecondsAt(std::int64_t unixSeconds) const = 0;

    /// Now, on the local wall clock (microsecond resolution).
    DateTime NowLocal() const;
    /// The local wall-clock reading at a Unix time in seconds. Throws std::out_of_range when
    /// that reading falls outside the years 1..9999.
    DateTime LocalFromUnixSeconds(std::int64_t unixSeconds) const;
    /// The local wall-clock reading at a Unix time in milliseconds. Throws std::out_of_range
    /// when that reading falls outside the years 1..9999.
    DateTime LocalFromUnixMilliseconds(std::int64_t unixMilliseconds) const;
    /// The local offset in force now, in seconds east of UTC.
    int CurrentUtcOffsetSeconds() const;

private:
    DateTime LocalFromUnixTicks(std::int64_t unixSeconds, std::int64_t unixTicks, std::int64_t unitsPerSecond) const;
};

} // namespace Tovra::Engine
