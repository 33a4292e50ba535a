#include <tovra/engine/time/SystemWallClock.h>

#include <fmt/format.h>

#include <ctime>
#include <limits>
#include <stdexcept>

namespace Tovra::Engine {

std::int64_t SystemWallClock::UtcUnixMicroseconds() const
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

int SystemWallClock::UtcOffsetSecondsAt(std::int64_t unixSeconds) const
{
    // localtime_r is not required to look at TZ again; tzset makes a changed TZ count.
    ::tzset();
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (static_cast<std::int64_t>(t) != unixSeconds || !::localtime_r(&t, &local))
        throw std::out_of_range(fmt::format("No local time for Unix time {} s", unixSeconds));
    return static_cast<int>(local.tm_gmtoff);
}

} // namespace Tovra::Engine
