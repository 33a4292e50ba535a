// The middle of a benchmark's rounds: what every figure beside its reference is made of.
#pragma once

#include <algorithm>
#include <vector>

namespace Tovra::Bench {

/// The median of `values` (for an even count, the upper of the two middle values); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace Tovra::Bench
