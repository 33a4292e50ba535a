#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <string>

namespace Tovra::Samples {

/// The player an account-link approval is made for.
struct AccountLinkUser {
    std::string id;
    std::string email;
};

TOVRA_JSON_RECORD(AccountLinkUser, id, email)

} // namespace Tovra::Samples
