/*
 * Checks a signed duration held as an int64 count of 100 ns ticks: splitting it into components,
 * converting to and from seconds, and adding, subtracting, negating and comparing. Results that do
 * not fit the tick count must throw std::out_of_range.
 */
#include <tovra/engine/time/TimeSpan.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Tovra::Engine;

namespace {

struct Components {
    std::int64_t ticks;
    int days, hours, minutes, seconds;
};

constexpr std::int64_t S = TimeSpan::TicksPerSecond;

} // namespace

TEST(TimeSpan, ComponentsTruncateTowardZeroAndCarryTheSign)
{
    // 3725 s is 3600 + 120 + 5, hence 1 h 2 min 5 s. For negative spans each nonzero component
    // carries the minus sign, so the parts still add up to the whole.
    const Components cases[] = {
        {3725 * S, 0, 1, 2, 5},        {(86400 + 30 * 60) * S, 1, 0, 30, 0},
        {-3725 * S, 0, -1, -2, -5},    {-(86400 + 30 * 60) * S, -1, 0, -30, 0},
        {59 * S + S - 1, 0, 0, 0, 59}, // one tick short of a minute
        {-(S - 1), 0, 0, 0, 0},        // under a second either way reads as zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        auto span = TimeSpan::FromTicks(c.ticks);
        EXPECT_EQ(span.Days(), c.days);
        EXPECT_EQ(span.Hours(), c.hours);
        EXPECT_EQ(span.Minutes(), c.minutes);
        EXPECT_EQ(span.Seconds(), c.seconds);
    }
}

TEST(TimeSpan, SecondsConvertBothWaysRoundingToTheTick)
{
    EXPECT_EQ(TimeSpan::FromSeconds(3725).Ticks(), 3725 * S);
    EXPECT_EQ(TimeSpan::FromSeconds(-1.5).Ticks(), -15'000'000);
    // 0.00000016 s is 1.6 ticks, so rounding gives 2 where truncation would give 1.
    EXPECT_EQ(TimeSpan::FromSeconds(0.00000016).Ticks(), 2);
    EXPECT_DOUBLE_EQ(TimeSpan::FromTicks(15'000'000).TotalSeconds(), 1.5);

    EXPECT_THROW(TimeSpan::FromSeconds(std::nan("")), std::out_of_range);
    EXPECT_THROW(TimeSpan::FromSeconds(std::numeric_limits<double>::infinity()), std::out_of_range);
    // 1e12 s would be 1e19 ticks, above the int64 maximum of about 9.22e18.
    EXPECT_THROW(TimeSpan::FromSeconds(1e12), std::out_of_range);
}

TEST(TimeSpan, ArithmeticAndOrderingCheckOverflow)
{
    auto a = TimeSpan::FromSeconds(90);
    auto b = TimeSpan::FromSeconds(30);
    EXPECT_EQ((a + b).Ticks(), 120 * S);
    EXPECT_EQ((b - a).Ticks(), -60 * S);
    EXPECT_EQ((-a).Ticks(), -90 * S);
    EXPECT_LT(b, a);
    EXPECT_EQ(a - a, TimeSpan::Zero());

    auto max = TimeSpan::FromTicks(std::numeric_limits<std::int64_t>::max());
    auto min = TimeSpan::FromTicks(std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(max + TimeSpan::FromTicks(1), std::out_of_range);
    EXPECT_THROW(min - TimeSpan::FromTicks(1), std::out_of_range);
    // The int64 minimum is one larger in magnitude than the maximum, so its negation cannot be
    // held.
    EXPECT_THROW(-min, std::out_of_range);
}
