/*
 * Represents a date and time as one count of ticks since 0001-01-01 and works out the calendar
 * fields from it on demand. FromTicks, FromParts and AddTicks keep the count within 0..MaxTicks,
 * and moves by a span or by seconds go through AddTicks to share its check. Calendar rules come
 * from std::chrono, whose days start at 1970, hence the shift by EPOCH_DAY. No time zone is
 * stored; ToRoundTrip prints the offset it is given.
 */
#include <tovra/engine/time/DateTime.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace Tovra::Engine {

namespace {

namespace chr = std::chrono;

// Days from 0001-01-01 to 1970-01-01; sys_days counts from the latter.
constexpr std::int64_t EPOCH_DAY = DateTime::UnixEpochTicks / TimeSpan::TicksPerDay;

// The division drops the time of day. Ticks are never negative, so it rounds down to the right
// day: tick 0 becomes day -719162 relative to 1970, which is 0001-01-01.
chr::year_month_day CivilDate(std::int64_t ticks)
{
    return chr::year_month_day{chr::sys_days{chr::days{ticks / TimeSpan::TicksPerDay - EPOCH_DAY}}};
}

std::int64_t TickOfDay(std::int64_t ticks) { return ticks % TimeSpan::TicksPerDay; }

void RequirePart(bool ok, const char* what, std::int64_t value)
{
    if (!ok) throw std::out_of_range(fmt::format("DateTime::FromParts: {} {} is out of range", what, value));
}

} // namespace

DateTime DateTime::FromTicks(std::int64_t ticks)
{
    if (ticks < 0 || ticks > MaxTicks) throw std::out_of_range(fmt::format("DateTime: {} ticks is outside 0001-01-01..9999-12-31", ticks));
    return DateTime(ticks);
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, std::int64_t subTicks)
{
    RequirePart(year >= 1 && year <= 9999, "year", year);
    RequirePart(month >= 1 && month <= 12, "month", month);
    // Year and month are checked first because the chrono types are narrower than int and could
    // turn a wild value into a valid one. For the same reason a day outside 1..31 is replaced by
    // 0, which is never a valid day.
    chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                             chr::day{static_cast<unsigned>(day >= 1 && day <= 31 ? day : 0)}};
    // ok() knows the month lengths and leap years: 29 February passes for 2024 and fails for 2023.
    // The message still shows the day as the caller gave it.
    RequirePart(date.ok(), "day", day);
    RequirePart(hour >= 0 && hour <= 23, "hour", hour);
    RequirePart(minute >= 0 && minute <= 59, "minute", minute);
    RequirePart(second >= 0 && second <= 59, "second", second);
    RequirePart(subTicks >= 0 && subTicks < TimeSpan::TicksPerSecond, "sub-second tick count", subTicks);

    // The inverse of CivilDate: 1970-01-01 is day 0 for chrono and day 719162 here.
    std::int64_t dayNumber = chr::sys_days{date}.time_since_epoch().count() + EPOCH_DAY;
    return DateTime(dayNumber * TimeSpan::TicksPerDay + hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute
                    + second * TimeSpan::TicksPerSecond + subTicks);
}

int DateTime::Year() const { return static_cast<int>(CivilDate(ticks).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(CivilDate(ticks).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(CivilDate(ticks).day())); }
int DateTime::Hour() const { return static_cast<int>(TickOfDay(ticks) / TimeSpan::TicksPerHour); }
// The division gives minutes since midnight and the remainder removes full hours: 14:07 is minute
// 847, and 847 % 60 is 7.
int DateTime::Minute() const { return static_cast<int>(TickOfDay(ticks) / TimeSpan::TicksPerMinute % 60); }
int DateTime::Second() const { return static_cast<int>(TickOfDay(ticks) / TimeSpan::TicksPerSecond % 60); }
// A day is a whole number of seconds, so the time of day need not be split off first.
std::int64_t DateTime::SubSecondTicks() const { return ticks % TimeSpan::TicksPerSecond; }

DateTime DateTime::AddSeconds(double seconds) const { return AddTicks(TimeSpan::FromSeconds(seconds).Ticks()); }

DateTime DateTime::AddTicks(std::int64_t delta) const
{
    std::int64_t out = 0;
    // The overflow test comes first, as a wrapped sum could land back inside the valid range.
    if (__builtin_add_overflow(ticks, delta, &out) || out < 0 || out > MaxTicks)
        throw std::out_of_range("DateTime: the result would fall outside 0001-01-01..9999-12-31");
    return DateTime(out);
}

// Both counts lie in 0..MaxTicks, so the difference cannot overflow; it is negative when other is
// later.
TimeSpan DateTime::operator-(DateTime other) const { return TimeSpan::FromTicks(ticks - other.ticks); }

DateTime DateTime::operator+(TimeSpan span) const { return AddTicks(span.Ticks()); }

DateTime DateTime::operator-(TimeSpan span) const
{
    // Both values lie in 0..MaxTicks, so moving back by any span is checked by AddTicks once the
    // span is negated; the most negative span cannot be negated but also cannot be a valid move.
    if (span.Ticks() < -MaxTicks) throw std::out_of_range("DateTime: the result would fall outside 0001-01-01..9999-12-31");
    return AddTicks(-span.Ticks());
}

// Fixed-width fields from year down to second make text order match time order. Fractions of a
// second are dropped, so two times within the same second give equal text.
std::string DateTime::ToSortable() const
{
    auto date = CivilDate(ticks);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), Hour(), Minute(), Second());
}

std::string DateTime::ToRoundTrip(int utcOffsetSeconds) const
{
    // Keeps the printed offset within 23:59 either way, and keeps std::abs below away from the one
    // int it cannot negate.
    if (utcOffsetSeconds <= -86400 || utcOffsetSeconds >= 86400)
        throw std::out_of_range(fmt::format("DateTime::ToRoundTrip: UTC offset {} s is a day or more", utcOffsetSeconds));
    auto date = CivilDate(ticks);
    // Spare seconds are cut off: -19800 gives 330 minutes and prints as "-05:30", and -19830
    // prints the same.
    int offsetMinutes = std::abs(utcOffsetSeconds) / 60;
    // An offset of under a minute west still prints as "+00:00": ISO 8601 keeps "-00:00" for "offset unknown".
    char sign = utcOffsetSeconds < 0 && offsetMinutes > 0 ? '-' : '+';
    // The offset is only appended; the clock fields are not shifted by it. Padding the ticks to
    // seven digits keeps their place value, so 5 ticks print as ".0000005" and not ".5".
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), Hour(), Minute(), Second(), SubSecondTicks(),
                       sign, offsetMinutes / 60, offsetMinutes % 60);
}

} // namespace Tovra::Engine
