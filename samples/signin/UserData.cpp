/*
 * Formats a player's record as one line of readable text.
 */
#include "signin/UserData.h"

namespace Tovra::Samples {

std::string UserData::ToString() const { return "UserId: " + UserId + ", Email: " + Email + ", Name: " + Name; }

} // namespace Tovra::Samples
