/*
 * Checks how wall clocks turn Unix times into local DateTime readings by applying a UTC offset.
 * Most cases use a manual clock whose time and offset are set by the test, which makes readings
 * exact. The last test uses the system clock under temporary TZ values and compares it with
 * std::time.
 */
#include <tovra/engine/time/ManualWallClock.h>
#include <tovra/engine/time/SystemWallClock.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

using namespace Tovra::Engine;

namespace {

constexpr std::int64_t FIRST_UNIX_SECOND = -62135596800; // 0001-01-01T00:00:00Z
constexpr std::int64_t LAST_UNIX_SECOND = 253402300799;  // 9999-12-31T23:59:59Z

// Sets TZ for one test and puts the previous value back, so other tests see the machine's zone.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The value is copied into a string because the pointer from getenv may become invalid
        // once setenv changes the variable.
        if (const char* old = std::getenv("TZ")) previous = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset TZ and an empty one mean different things to the C library, so a variable that
        // was absent is removed again instead of being set to "".
        if (previous) ::setenv("TZ", previous->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> previous;
};

} // namespace

TEST(WallClock, UnixTimesBecomeLocalReadingsUnderTheOffset)
{
    ManualWallClock clock(0, 3600);
    EXPECT_EQ(clock.LocalFromUnixSeconds(0), DateTime::FromParts(1970, 1, 1, 1, 0, 0));
    // 1500 ms is 1 s plus 5,000,000 ticks, and the 3600 s offset moves the hour to 1.
    EXPECT_EQ(clock.LocalFromUnixMilliseconds(1'500), DateTime::FromParts(1970, 1, 1, 1, 0, 1, 5'000'000));

    clock.SetUtcOffsetSeconds(-(5 * 3600 + 30 * 60));
    EXPECT_EQ(clock.LocalFromUnixSeconds(0), DateTime::FromParts(1969, 12, 31, 18, 30, 0));
    clock.SetUtcOffsetSeconds(0);
    // Before 1970 the millisecond count is negative; the reading still moves forward with it.
    EXPECT_EQ(clock.LocalFromUnixMilliseconds(-1), DateTime::FromParts(1969, 12, 31, 23, 59, 59, 9'990'000));
    EXPECT_EQ(clock.LocalFromUnixSeconds(FIRST_UNIX_SECOND), DateTime());
    EXPECT_EQ(clock.LocalFromUnixSeconds(LAST_UNIX_SECOND), DateTime::FromParts(9999, 12, 31, 23, 59, 59));
}

TEST(WallClock, ReadingsOutsideTheCalendarAreRangeErrors)
{
    ManualWallClock utc(0, 0);
    ManualWallClock west(0, -3600);
    ManualWallClock east(0, 3600);
    EXPECT_THROW(utc.LocalFromUnixSeconds(FIRST_UNIX_SECOND - 1), std::out_of_range);
    // The instant itself is the first valid one; the offset of -3600 s pushes the local reading
    // before year 1.
    EXPECT_THROW(west.LocalFromUnixSeconds(FIRST_UNIX_SECOND), std::out_of_range);
    EXPECT_THROW(utc.LocalFromUnixSeconds(LAST_UNIX_SECOND + 1), std::out_of_range);
    EXPECT_THROW(east.LocalFromUnixSeconds(LAST_UNIX_SECOND), std::out_of_range);
    EXPECT_THROW(utc.LocalFromUnixMilliseconds(FIRST_UNIX_SECOND * 1000 - 1), std::out_of_range);
    // Scaling these values to ticks would overflow int64, so they must be caught before the
    // multiplication.
    for (std::int64_t extreme : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_THROW(utc.LocalFromUnixSeconds(extreme), std::out_of_range);
        EXPECT_THROW(utc.LocalFromUnixMilliseconds(extreme), std::out_of_range);
        // Storing an extreme time is accepted; the range error appears when the clock is read.
        utc.SetUtcUnixMicroseconds(extreme);
        EXPECT_THROW(utc.NowLocal(), std::out_of_range);
    }
}

TEST(WallClock, ManualClockMovesOnlyWhenTold)
{
    ManualWallClock clock(1'000'000, 7200);
    EXPECT_EQ(clock.NowLocal(), DateTime::FromParts(1970, 1, 1, 2, 0, 1));
    EXPECT_EQ(clock.CurrentUtcOffsetSeconds(), 7200);

    clock.AdvanceSeconds(0.25);
    EXPECT_EQ(clock.UtcUnixMicroseconds(), 1'250'000);
    clock.AdvanceSeconds(-2);
    // 1,250,000 µs less 2 s is -750,000 µs. With the 7200 s offset that is 7199.25 s after
    // midnight, or 01:59:59.25.
    EXPECT_EQ(clock.NowLocal(), DateTime::FromParts(1970, 1, 1, 1, 59, 59, 2'500'000));

    auto local = DateTime::FromParts(2026, 12, 23, 15, 4, 5, 1234560);
    clock.SetLocal(local);
    EXPECT_EQ(clock.NowLocal(), local);
    clock.SetUtcOffsetSeconds(0);
    // SetLocal converted 15:04:05 to UTC with the 7200 s offset then in force, so dropping the
    // offset shows 13:04:05.
    EXPECT_EQ(clock.NowLocal(), DateTime::FromParts(2026, 12, 23, 13, 4, 5, 1234560));
    EXPECT_THROW(clock.AdvanceSeconds(std::numeric_limits<double>::infinity()), std::out_of_range);

    // Sub-microsecond ticks cannot be held; "now" lands on the microsecond at or before.
    clock.SetLocal(DateTime::FromParts(1969, 12, 31, 23, 59, 59, 9'999'999));
    // The time is one tick before 1970. Truncating toward zero would land on midnight with 0
    // sub-second ticks; rounding down gives 9,999,990.
    EXPECT_EQ(clock.NowLocal().SubSecondTicks(), 9'999'990);
}

TEST(WallClock, SystemClockFollowsTzAndTheRealClock)
{
    // One clock serves all the blocks below, so it must follow TZ changes made after its
    // construction.
    SystemWallClock clock;
    std::int64_t january = 1767225600; // 2026-01-01T00:00:00Z
    std::int64_t july = 1782864000;    // 2026-07-01T00:00:00Z
    {
        // POSIX TZ offsets count west of UTC as positive, so CET-1 means one hour ahead. The M
        // rules start summer time on the last Sunday of March and end it on the last Sunday of
        // October.
        ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(clock.UtcOffsetSecondsAt(january), 3600);
        EXPECT_EQ(clock.UtcOffsetSecondsAt(july), 7200);
        EXPECT_EQ(clock.LocalFromUnixSeconds(july), DateTime::FromParts(2026, 7, 1, 2, 0, 0));
    }
    {
        ScopedTimeZone zone("<+0530>-5:30");
        EXPECT_EQ(clock.UtcOffsetSecondsAt(january), 19800);
        EXPECT_EQ(clock.CurrentUtcOffsetSeconds(), 19800);
    }
    {
        ScopedTimeZone zone("UTC0");
        EXPECT_EQ(clock.UtcOffsetSecondsAt(july), 0);
        std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        DateTime now = clock.NowLocal();
        std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
        EXPECT_GE(now, ManualWallClock(0, 0).LocalFromUnixSeconds(before));
        // std::time gives whole seconds while the reading may carry a fraction, so the upper bound
        // is one second later.
        EXPECT_LE(now, ManualWallClock(0, 0).LocalFromUnixSeconds(after + 1));
    }
}
