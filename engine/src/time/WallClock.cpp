#include <tovra/engine/time/WallClock.h>

#include <fmt/format.h>

#include <stdexcept>

namespace Tovra::Engine {

namespace {

// Unix seconds of the first and last second DateTime can hold, widened by two days so any real
// offset still lands inside; anything further out is rejected before it reaches the zone lookup
// (localtime_r cannot represent it) or the tick arithmetic (it would overflow).
constexpr std::int64_t MIN_UNIX_SECONDS = -DateTime::UnixEpochTicks / TimeSpan::TicksPerSecond - 2 * 86400;
constexpr std::int64_t MAX_UNIX_SECONDS = (DateTime::MaxTicks - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond + 2 * 86400;

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    std::int64_t q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

} // namespace

DateTime WallClock::NowLocal() const
{
    std::int64_t micros = UtcUnixMicroseconds();
    return LocalFromUnixTicks(FloorDiv(micros, 1'000'000), micros, 1'000'000);
}

DateTime WallClock::LocalFromUnixSeconds(std::int64_t unixSeconds) const { return LocalFromUnixTicks(unixSeconds, unixSeconds, 1); }

DateTime WallClock::LocalFromUnixMilliseconds(std::int64_t unixMilliseconds) const
{
    return LocalFromUnixTicks(FloorDiv(unixMilliseconds, 1000), unixMilliseconds, 1000);
}

int WallClock::CurrentUtcOffsetSeconds() const { return UtcOffsetSecondsAt(FloorDiv(UtcUnixMicroseconds(), 1'000'000)); }

DateTime WallClock::LocalFromUnixTicks(std::int64_t unixSeconds, std::int64_t count, std::int64_t unitsPerSecond) const
{
    auto outOfRange
        = [&] { return std::out_of_range(fmt::format("Unix time {} s is outside the years 1..9999 on the local clock", unixSeconds)); };
    if (unixSeconds < MIN_UNIX_SECONDS || unixSeconds > MAX_UNIX_SECONDS) throw outOfRange();
    // The range check above keeps every product here far inside 64 bits.
    std::int64_t ticks = DateTime::UnixEpochTicks + count * (TimeSpan::TicksPerSecond / unitsPerSecond)
        + static_cast<std::int64_t>(UtcOffsetSecondsAt(unixSeconds)) * TimeSpan::TicksPerSecond;
    if (ticks < 0 || ticks > DateTime::MaxTicks) throw outOfRange();
    return DateTime::FromTicks(ticks);
}

} // namespace Tovra::Engine
