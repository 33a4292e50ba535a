#pragma once

#include <cstdint>
#include <string>

namespace Tovra::Sandbox {

/// Amounts as the sandbox writes them: whole cents in, decimal text with two places out.
class Money {
public:
    /// "4.99" for 499, "0.05" for 5.
    static std::string FromCents(std::int64_t cents);
};

} // namespace Tovra::Sandbox
