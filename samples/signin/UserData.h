#pragma once

#include <tovra/engine/time/DateTime.h>

#include <map>
#include <string>

namespace Tovra::Samples {

/// The signed-in player's record: who they are and every claim of their ID token as text.
/// Records are handed out as shared pointers to const and never changed once handed out; a newer
/// record replaces an older one.
struct UserData {
    std::string UserId;
    std::string Email;
    std::string Name;
    /// The access token's expiry when the record was made from a token; the minimum date-time
    /// for a restored record.
    Engine::DateTime TokenExpiry;
    /// Claim name -> claim text.
    std::map<std::string, std::string> Attributes;

    /// "UserId: <id>, Email: <email>, Name: <name>".
    std::string ToString() const;
};

} // namespace Tovra::Samples
