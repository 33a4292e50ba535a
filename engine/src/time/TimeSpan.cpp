/*
 * Builds and combines signed tick counts: seconds are converted to ticks and back, a span is split
 * into day, hour, minute and second parts, and spans are added, subtracted or negated. A result
 * that does not fit into 64 bits throws std::out_of_range instead of wrapping round.
 */
#include <tovra/engine/time/TimeSpan.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tovra::Engine {

TimeSpan TimeSpan::FromSeconds(double seconds)
{
    // Rounding goes to the nearest tick, halves away from zero, so a product that lands just below
    // a whole tick is not cut down by the cast.
    double ticks = std::round(seconds * static_cast<double>(TicksPerSecond));
    // 2^63 is exactly representable as a double; anything at or past it does not fit.
    constexpr double LIMIT = 9223372036854775808.0;
    // The lower bound is allowed because -2^63 is itself a 64-bit value. The test has to come
    // before the cast, which is undefined for NaN or anything out of range.
    if (!std::isfinite(ticks) || ticks >= LIMIT || ticks < -LIMIT)
        throw std::out_of_range("TimeSpan::FromSeconds: the value is not a finite number of seconds within the tick range");
    return TimeSpan(static_cast<std::int64_t>(ticks));
}

double TimeSpan::TotalSeconds() const { return static_cast<double>(ticks) / static_cast<double>(TicksPerSecond); }

// C++ integer division and remainder truncate toward zero, which is exactly the sign rule the
// components promise.
int TimeSpan::Days() const { return static_cast<int>(ticks / TicksPerDay); }
// For a span of -90 minutes this gives -1 and Minutes() gives -30.
int TimeSpan::Hours() const { return static_cast<int>((ticks / TicksPerHour) % 24); }
int TimeSpan::Minutes() const { return static_cast<int>((ticks / TicksPerMinute) % 60); }
int TimeSpan::Seconds() const { return static_cast<int>((ticks / TicksPerSecond) % 60); }

TimeSpan TimeSpan::operator+(TimeSpan other) const
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(ticks, other.ticks, &out)) throw std::out_of_range("TimeSpan addition overflows");
    return TimeSpan(out);
}

TimeSpan TimeSpan::operator-(TimeSpan other) const
{
    std::int64_t out = 0;
    if (__builtin_sub_overflow(ticks, other.ticks, &out)) throw std::out_of_range("TimeSpan subtraction overflows");
    return TimeSpan(out);
}

TimeSpan TimeSpan::operator-() const
{
    // The smallest value has no positive counterpart in 64 bits.
    if (ticks == std::numeric_limits<std::int64_t>::min()) throw std::out_of_range("TimeSpan negation overflows");
    return TimeSpan(-ticks);
}

} // namespace Tovra::Engine
