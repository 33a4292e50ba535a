#pragma once

#include <cstdint>
#include <random>

namespace Tovra::Engine {

/// General-purpose pseudo-random numbers for gameplay, jitter and tests. NOT for secrets: use
/// Crypto::RandomBytes for anything an attacker must not guess.
///
/// A seeded instance produces the same sequence every run (on the same standard library), which
/// is what tests want; the default constructor seeds from the secure source. One instance must
/// not be used from several threads at once.
class Random {
public:
    /// A generator seeded from the secure random source.
    Random();
    /// A generator that repeats the same sequence for the same seed.
    explicit Random(std::uint64_t seed);

    /// A float uniformly spread over the closed range [min, max]; both ends can come up.
    /// Throws std::invalid_argument when min > max or either bound is not finite.
    float Range(float min, float max);
    /// An int in [minInclusive, maxExclusive). Throws std::invalid_argument when the range is empty.
    int Next(int minInclusive, int maxExclusive);

private:
    std::mt19937_64 engine;
};

} // namespace Tovra::Engine
