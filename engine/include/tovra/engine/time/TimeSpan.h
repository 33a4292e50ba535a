#pragma once

#include <compare>
#include <cstdint>

namespace Tovra::Engine {

/// A signed length of time counted in 100-nanosecond ticks, the unit DateTime uses.
///
/// The component getters (Days, Hours, Minutes, Seconds) split the span the way people read a
/// duration: each truncates toward zero and carries the sign of the whole span, so -1 h 30 min
/// reads Hours() == -1 and Minutes() == -30. Arithmetic that would leave the 64-bit tick range
/// throws std::out_of_range instead of wrapping.
class TimeSpan {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;

    /// The empty span.
    constexpr TimeSpan() = default;

    /// A span of exactly this many ticks.
    static constexpr TimeSpan FromTicks(std::int64_t ticks) { return TimeSpan(ticks); }
    /// A span of this many seconds, rounded to the nearest tick. Throws std::out_of_range for
    /// NaN, infinities and values beyond the tick range.
    static TimeSpan FromSeconds(double seconds);
    /// The empty span.
    static constexpr TimeSpan Zero() { return TimeSpan(); }

    /// The whole span in ticks.
    constexpr std::int64_t Ticks() const { return ticks; }
    /// The whole span in seconds, with the fraction.
    double TotalSeconds() const;

    /// Whole days in the span.
    int Days() const;
    /// Hours past the whole days, -23..23 with the span's sign.
    int Hours() const;
    /// Minutes past the whole hours, -59..59 with the span's sign.
    int Minutes() const;
    /// Seconds past the whole minutes, -59..59 with the span's sign.
    int Seconds() const;

    /// The sum; throws std::out_of_range on overflow.
    TimeSpan operator+(TimeSpan other) const;
    /// The difference; throws std::out_of_range on overflow.
    TimeSpan operator-(TimeSpan other) const;
    /// The same length with the opposite sign; throws std::out_of_range for the most negative span.
    TimeSpan operator-() const;

    constexpr auto operator<=>(const TimeSpan&) const = default;
    constexpr bool operator==(const TimeSpan&) const = default;

private:
    constexpr explicit TimeSpan(std::int64_t t)
        : ticks(t)
    {}

    std::int64_t ticks = 0;
};

} // namespace Tovra::Engine
