#pragma once

#include "signin/AccountLinkUser.h"

#include <tovra/engine/json/JsonRecord.h>

#include <string>

namespace Tovra::Samples {

/// The body that approves an account link: the link's one-time code and the signed-in player.
struct AccountLinkApproval {
    std::string code;
    AccountLinkUser user;
};

TOVRA_JSON_RECORD(AccountLinkApproval, code, user)

} // namespace Tovra::Samples
