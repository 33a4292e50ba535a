#include <tovra/engine/crypto/Random.h>

#include <tovra/engine/crypto/Crypto.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Tovra::Engine {

namespace {

std::uint64_t SecureSeed()
{
    std::uint64_t seed = 0;
    Crypto::FillRandom({reinterpret_cast<std::uint8_t*>(&seed), sizeof seed});
    return seed;
}

// 24 random bits are exactly what a float's mantissa holds; dividing by the largest draw makes
// both 0 and 1 reachable, which a half-open distribution would not give.
constexpr std::uint64_t RANGE_STEPS = (std::uint64_t{1} << 24) - 1;

} // namespace

Random::Random()
    : engine(SecureSeed())
{}

Random::Random(std::uint64_t seed)
    : engine(seed)
{}

float Random::Range(float min, float max)
{
    if (!std::isfinite(min) || !std::isfinite(max) || min > max)
        throw std::invalid_argument("Random::Range needs finite bounds with min <= max, got [" + std::to_string(min) + ", "
                                    + std::to_string(max) + "]");
    double t = static_cast<double>(engine() >> 40) / static_cast<double>(RANGE_STEPS);
    // Double precision keeps max - min finite even for the widest float range.
    double value = static_cast<double>(min) + t * (static_cast<double>(max) - static_cast<double>(min));
    return std::clamp(static_cast<float>(value), min, max);
}

int Random::Next(int minInclusive, int maxExclusive)
{
    if (minInclusive >= maxExclusive)
        throw std::invalid_argument("Random::Next needs minInclusive < maxExclusive, got [" + std::to_string(minInclusive) + ", "
                                    + std::to_string(maxExclusive) + ")");
    return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(engine);
}

} // namespace Tovra::Engine
