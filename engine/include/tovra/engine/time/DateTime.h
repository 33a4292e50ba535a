#pragma once

#include <tovra/engine/time/TimeSpan.h>

#include <compare>
#include <cstdint>
#include <string>

namespace Tovra::Engine {

/// A moment on the local wall clock, as a person in the player's time zone would read it.
///
/// The value is a count of 100-ns ticks since 0001-01-01T00:00:00 on the proleptic Gregorian
/// calendar, from 0 up to MaxTicks (the last tick of 9999-12-31). No zone is stored: whoever
/// turns a DateTime back into an instant, or prints it with an offset, supplies the offset
/// (WallClock knows the one in force). Every operation that could leave the valid range throws
/// std::out_of_range, so an invalid DateTime never exists.
class DateTime {
public:
    static constexpr std::int64_t MaxTicks = 3155378975999999999;
    /// Ticks at 1970-01-01T00:00:00, where Unix time starts.
    static constexpr std::int64_t UnixEpochTicks = 621355968000000000;

    /// The smallest value: 0001-01-01T00:00:00.
    constexpr DateTime() = default;

    /// The date-time this many ticks after 0001-01-01. Throws std::out_of_range outside 0..MaxTicks.
    static DateTime FromTicks(std::int64_t ticks);
    /// The date-time with these calendar parts (month and day from 1, subTicks below one second).
    /// Throws std::out_of_range naming the first part that is not valid.
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, std::int64_t subTicks = 0);

    /// Ticks since 0001-01-01T00:00:00.
    constexpr std::int64_t Ticks() const { return ticks; }
    /// The year, 1..9999.
    int Year() const;
    /// The month, 1..12.
    int Month() const;
    /// The day of the month, 1..31.
    int Day() const;
    /// The hour, 0..23.
    int Hour() const;
    /// The minute, 0..59.
    int Minute() const;
    /// The second, 0..59.
    int Second() const;
    /// The ticks past the whole second, 0..9'999'999.
    std::int64_t SubSecondTicks() const;

    /// This moment moved by a number of seconds (rounded to the nearest tick). Throws
    /// std::out_of_range when the result leaves the valid range.
    DateTime AddSeconds(double seconds) const;
    /// This moment moved by a number of ticks. Throws std::out_of_range when the result leaves
    /// the valid range.
    DateTime AddTicks(std::int64_t delta) const;

    /// The span from other to this.
    TimeSpan operator-(DateTime other) const;
    /// This moment moved forward by a span; throws std::out_of_range like AddTicks.
    DateTime operator+(TimeSpan span) const;
    /// This moment moved back by a span; throws std::out_of_range like AddTicks.
    DateTime operator-(TimeSpan span) const;

    constexpr auto operator<=>(const DateTime&) const = default;
    constexpr bool operator==(const DateTime&) const = default;

    /// "yyyy-MM-dd HH:mm:ss" on the 24-hour clock, the fraction dropped.
    std::string ToSortable() const;
    /// ISO 8601 with seven fraction digits and the given offset, e.g.
    /// "2026-12-23T15:04:05.1234567+01:00"; offset 0 prints "+00:00". Seconds in the offset are
    /// dropped. Throws std::out_of_range for offsets of a day or more.
    std::string ToRoundTrip(int utcOffsetSeconds) const;

private:
    constexpr explicit DateTime(std::int64_t t)
        : ticks(t)
    {}

    std::int64_t ticks = 0;
};

} // namespace Tovra::Engine
