#include <tovra/engine/time/ManualWallClock.h>

#include <cmath>
#include <stdexcept>

namespace Tovra::Engine {

ManualWallClock::ManualWallClock(std::int64_t utcUnixMicroseconds, int utcOffsetSeconds)
    : micros(utcUnixMicroseconds)
    , offsetSeconds(utcOffsetSeconds)
{}

std::int64_t ManualWallClock::UtcUnixMicroseconds() const { return micros.load(); }

int ManualWallClock::UtcOffsetSecondsAt(std::int64_t) const { return offsetSeconds.load(); }

void ManualWallClock::SetUtcUnixMicroseconds(std::int64_t utcUnixMicroseconds) { micros.store(utcUnixMicroseconds); }

void ManualWallClock::SetUtcOffsetSeconds(int utcOffsetSeconds) { offsetSeconds.store(utcOffsetSeconds); }

void ManualWallClock::AdvanceSeconds(double seconds)
{
    double delta = std::round(seconds * 1e6);
    // Far beyond any date a DateTime can show; keeps the cast below defined.
    if (!std::isfinite(delta) || std::fabs(delta) > 1e18)
        throw std::out_of_range("ManualWallClock::AdvanceSeconds: not a usable number of seconds");
    micros.fetch_add(static_cast<std::int64_t>(delta));
}

void ManualWallClock::SetLocal(DateTime local)
{
    // Local ticks are within 0..MaxTicks, so none of this can overflow. Floor division keeps
    // NowLocal() at or just before the requested tick when it is not on a microsecond.
    std::int64_t localTicks = local.Ticks() - DateTime::UnixEpochTicks;
    std::int64_t localMicros = localTicks / 10 - (localTicks % 10 < 0 ? 1 : 0);
    micros.store(localMicros - static_cast<std::int64_t>(offsetSeconds.load()) * 1'000'000);
}

} // namespace Tovra::Engine
