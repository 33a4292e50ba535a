#pragma once

#include <cstdint>

namespace Tovra::Bench {

/// Heap allocations made by the whole process so far (global operator new is replaced in this
/// benchmark program to count them).
std::uint64_t AllocationCount();

} // namespace Tovra::Bench
