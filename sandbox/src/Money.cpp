/*
 * Splits cents into a whole part and a two-digit remainder: 1205 gives "12.05".
 */
#include "Money.h"

#include <fmt/format.h>

namespace Tovra::Sandbox {

std::string Money::FromCents(std::int64_t cents) { return fmt::format("{}.{:02}", cents / 100, cents % 100); }

} // namespace Tovra::Sandbox
