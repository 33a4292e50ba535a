/*
 * Checks a generator that repeats its sequence for a given seed and differs between unseeded
 * instances. Next excludes its upper bound, while Range includes both ends; empty, reversed or
 * non-finite ranges throw. Fixed seeds keep the coverage tests repeatable.
 */
#include <tovra/engine/crypto/Random.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

using namespace Tovra::Engine;

TEST(Random, SameSeedGivesTheSameSequence)
{
    Random a(42), b(42), c(43);
    std::vector<int> fromA, fromB, fromC;
    for (int i = 0; i < 50; ++i) {
        fromA.push_back(a.Next(0, 1000000));
        fromB.push_back(b.Next(0, 1000000));
        fromC.push_back(c.Next(0, 1000000));
        // Mixing Range calls between the Next calls shows that both kinds of draw stay in step for
        // equal seeds.
        EXPECT_EQ(a.Range(-1.0f, 1.0f), b.Range(-1.0f, 1.0f));
        // Keeps c making the same calls as a and b, so that the seed is the one difference.
        c.Range(-1.0f, 1.0f);
    }
    EXPECT_EQ(fromA, fromB);
    EXPECT_NE(fromA, fromC);
    // Unseeded generators start from the secure source, so two of them differ.
    Random d, e;
    std::vector<int> fromD, fromE;
    for (int i = 0; i < 8; ++i) {
        fromD.push_back(d.Next(0, 1 << 30));
        fromE.push_back(e.Next(0, 1 << 30));
    }
    EXPECT_NE(fromD, fromE);
}

TEST(Random, NextCoversItsHalfOpenRange)
{
    Random random(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = random.Next(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seen.insert(v);
    }
    // Seven values are possible, since 4 is excluded; 2000 draws leave ample room to hit each.
    EXPECT_EQ(seen, (std::set<int>{-3, -2, -1, 0, 1, 2, 3}));
    EXPECT_EQ(random.Next(5, 6), 5);
}

TEST(Random, RangeIsClosedAtBothEnds)
{
    Random random(11);
    // Two adjacent floats: a closed range must return both, a half-open one only the first.
    const float low = 1.0f, high = std::nextafter(1.0f, 2.0f);
    std::set<float> seen;
    for (int i = 0; i < 200; ++i) {
        float v = random.Range(low, high);
        ASSERT_TRUE(v == low || v == high) << v;
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 2u);
    for (int i = 0; i < 2000; ++i) {
        float v = random.Range(-2.5f, 10.0f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 10.0f);
    }
    EXPECT_EQ(random.Range(3.0f, 3.0f), 3.0f);
    // The span of 6e38 exceeds the largest float, about 3.4e38, so a plain high - low in float
    // would become infinite.
    float wide = random.Range(-3.0e38f, 3.0e38f);
    EXPECT_TRUE(std::isfinite(wide));
}

TEST(Random, EmptyOrInvalidRangesAreErrors)
{
    Random random(1);
    EXPECT_THROW(random.Next(3, 3), std::invalid_argument);
    EXPECT_THROW(random.Next(4, 3), std::invalid_argument);
    EXPECT_THROW(random.Range(2.0f, 1.0f), std::invalid_argument);
    // Comparisons with NaN are false, so a check for high < low alone would let it through.
    EXPECT_THROW(random.Range(0.0f, NAN), std::invalid_argument);
    EXPECT_THROW(random.Range(-INFINITY, 0.0f), std::invalid_argument);
}
