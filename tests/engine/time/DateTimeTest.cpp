/*
 * Checks a calendar time stored as a count of 100 ns ticks from 0001-01-01 00:00:00 through the
 * last tick of year 9999. Literal tables drive the conversions both ways and the rejected inputs,
 * then single expectations cover arithmetic with seconds, ticks and TimeSpan, and the two text
 * forms. Results outside the calendar are expected to throw std::out_of_range instead of wrapping
 * or clamping.
 */
#include <tovra/engine/time/DateTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Tovra::Engine;

namespace {

// One instant in both forms. The tick column is a literal, so a matching mistake in both
// conversion directions still fails; 621355968000000000 is 719162 days of 86400 s at 10,000,000
// ticks per second.
struct Landmark {
    std::int64_t ticks;
    int year, month, day, hour, minute, second;
    std::int64_t subTicks;
};

} // namespace

TEST(DateTime, TicksAndCalendarPartsConvertBothWays)
{
    const Landmark cases[] = {
        {0, 1, 1, 1, 0, 0, 0, 0},
        {621355968000000000, 1970, 1, 1, 0, 0, 0, 0},
        {DateTime::MaxTicks, 9999, 12, 31, 23, 59, 59, 9999999},
        // Leap days: 2000 is a leap year (divisible by 400), 1900 is not.
        {630873792000000000, 2000, 2, 29, 0, 0, 0, 0},
        {599317056000000000, 1900, 3, 1, 0, 0, 0, 0},
        {639020990451234567, 2025, 12, 23, 15, 4, 5, 1234567},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        auto fromParts = DateTime::FromParts(c.year, c.month, c.day, c.hour, c.minute, c.second, c.subTicks);
        EXPECT_EQ(fromParts.Ticks(), c.ticks);
        auto t = DateTime::FromTicks(c.ticks);
        EXPECT_EQ(t, fromParts);
        EXPECT_EQ(t.Year(), c.year);
        EXPECT_EQ(t.Month(), c.month);
        EXPECT_EQ(t.Day(), c.day);
        EXPECT_EQ(t.Hour(), c.hour);
        EXPECT_EQ(t.Minute(), c.minute);
        EXPECT_EQ(t.Second(), c.second);
        EXPECT_EQ(t.SubSecondTicks(), c.subTicks);
    }
    EXPECT_EQ(DateTime().Ticks(), 0);
}

TEST(DateTime, RejectsValuesOutsideTheCalendar)
{
    EXPECT_THROW(DateTime::FromTicks(-1), std::out_of_range);
    // MaxTicks is far below the int64 limit, so this sum is an ordinary value just past the
    // calendar and does not overflow.
    EXPECT_THROW(DateTime::FromTicks(DateTime::MaxTicks + 1), std::out_of_range);

    struct Parts {
        int year, month, day, hour, minute, second;
        std::int64_t subTicks;
    };
    // Each row has one field out of range and the rest valid, so a rejection can come from that
    // field alone.
    const Parts bad[] = {
        {0, 1, 1, 0, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0, 0},
        {2024, 13, 1, 0, 0, 0, 0},
        {2023, 2, 29, 0, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0, 0},
        {2024, 1, -5, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0},
        {2024, 1, 1, 0, 60, 0, 0},
        {2024, 1, 1, 0, 0, 60, 0},
        {2024, 1, 1, 0, 0, 0, 10'000'000},
        {2024, 1, 1, -1, 0, 0, 0},
        {2024, 1, 1, 0, 0, 0, -1},
    };
    for (const auto& p : bad) {
        SCOPED_TRACE(testing::Message() << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":" << p.second
                                        << " +" << p.subTicks);
        EXPECT_THROW(DateTime::FromParts(p.year, p.month, p.day, p.hour, p.minute, p.second, p.subTicks), std::out_of_range);
    }
    // Counterpart to the rejected 29 February rows: 2024 is a leap year, so the day must pass.
    EXPECT_NO_THROW(DateTime::FromParts(2024, 2, 29));
}

TEST(DateTime, ArithmeticCrossesDaysAndStopsAtTheEdges)
{
    auto evening = DateTime::FromParts(2026, 12, 31, 23, 30);
    EXPECT_EQ(evening.AddSeconds(3600), DateTime::FromParts(2027, 1, 1, 0, 30));
    // Half a second back from 23:30:00 is 23:29:59.5, and the fraction reads as a positive
    // 5,000,000 ticks.
    EXPECT_EQ(evening.AddSeconds(-0.5).SubSecondTicks(), 5'000'000);
    EXPECT_EQ(evening.AddTicks(1).Ticks(), evening.Ticks() + 1);
    EXPECT_EQ(evening + TimeSpan::FromSeconds(60), DateTime::FromParts(2026, 12, 31, 23, 31));
    EXPECT_EQ(evening - TimeSpan::FromSeconds(60), DateTime::FromParts(2026, 12, 31, 23, 29));

    auto span = DateTime::FromParts(2026, 1, 2) - DateTime::FromParts(2026, 1, 1, 12);
    EXPECT_EQ(span.Hours(), 12);
    EXPECT_EQ((DateTime::FromParts(2026, 1, 1, 12) - DateTime::FromParts(2026, 1, 2)).Hours(), -12);
    EXPECT_LT(DateTime::FromParts(2026, 1, 1), DateTime::FromParts(2026, 1, 1, 0, 0, 0, 1));

    auto last = DateTime::FromTicks(DateTime::MaxTicks);
    EXPECT_THROW(last.AddTicks(1), std::out_of_range);
    // The plain int64 sum would overflow here, so the range has to be checked without relying on a
    // wrapped result.
    EXPECT_THROW(last.AddTicks(std::numeric_limits<std::int64_t>::max()), std::out_of_range);
    EXPECT_THROW(DateTime().AddSeconds(-1), std::out_of_range);
    // The smallest int64 has no positive counterpart, so subtraction cannot simply negate the span
    // and add it.
    EXPECT_THROW(DateTime() - TimeSpan::FromTicks(std::numeric_limits<std::int64_t>::min()), std::out_of_range);
    // NaN compares false with every bound, so it needs a check that does not depend on a
    // comparison being true.
    EXPECT_THROW(DateTime().AddSeconds(std::nan("")), std::out_of_range);
}

TEST(DateTime, FormatsSortableAndRoundTripText)
{
    auto t = DateTime::FromParts(2026, 12, 23, 15, 4, 5, 1234567);
    EXPECT_EQ(t.ToSortable(), "2026-12-23 15:04:05");
    EXPECT_EQ(DateTime().ToSortable(), "0001-01-01 00:00:00");

    // The offset is only appended; the clock reading stays 15:04:05 whatever the offset is.
    EXPECT_EQ(t.ToRoundTrip(3600), "2026-12-23T15:04:05.1234567+01:00");
    EXPECT_EQ(t.ToRoundTrip(-(5 * 3600 + 30 * 60)), "2026-12-23T15:04:05.1234567-05:30");
    EXPECT_EQ(t.ToRoundTrip(0), "2026-12-23T15:04:05.1234567+00:00");
    EXPECT_EQ(t.ToRoundTrip(20700), "2026-12-23T15:04:05.1234567+05:45");
    // Offsets are written in whole minutes. Here -30 s drops to zero minutes and must read +00:00,
    // not -00:00.
    EXPECT_EQ(DateTime::FromParts(2026, 1, 1).ToRoundTrip(-30), "2026-01-01T00:00:00.0000000+00:00");
    EXPECT_THROW(t.ToRoundTrip(86400), std::out_of_range);
}
