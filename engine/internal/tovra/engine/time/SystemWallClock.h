#pragma once

#include <tovra/engine/time/WallClock.h>

namespace Tovra::Engine {

/// The machine's real-time clock and time zone. The zone is read from the C library on every
/// call, so a change to TZ takes effect without restarting.
class SystemWallClock final : public WallClock {
public:
    /// Microseconds since the Unix epoch from CLOCK_REALTIME.
    std::int64_t UtcUnixMicroseconds() const override;
    /// The local offset at that instant as the C library's zone rules give it. Throws
    /// std::out_of_range when the C library cannot represent that instant.
    int UtcOffsetSecondsAt(std::int64_t unixSeconds) const override;
};

} // namespace Tovra::Engine
