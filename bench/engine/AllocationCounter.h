#pragma once

#include <cstdint>

namespace Tovra::Bench {

/// Heap allocations made by the whole process so far: every malloc, calloc, fresh realloc and
/// operator new, whoever calls it (libcurl's own buffers included). The malloc family is
/// replaced in this benchmark program to count them.
std::uint64_t AllocationCount();

} // namespace Tovra::Bench
