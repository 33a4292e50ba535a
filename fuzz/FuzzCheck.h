#pragma once

#include <cstdio>
#include <cstdlib>

namespace Tovra::Fuzz {

/// Ends the process with `what` on standard error unless `holds`: libFuzzer keeps the input as a
/// crash, and the corpus replay test fails.
inline void Check(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace Tovra::Fuzz
