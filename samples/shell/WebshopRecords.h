#pragma once

#include <tovra/engine/json/JsonRecord.h>

#include <optional>
#include <string>

namespace Tovra::Samples {

/// The player the web shop is opened for.
struct WebshopUser {
    std::string id;
    std::string email;
};

/// The request for a pre-authenticated web shop address.
struct WebshopRequest {
    WebshopUser user;
    std::string target = "DEFAULT";
};

/// The backend's answer; only the address is read.
struct WebshopResponse {
    std::optional<std::string> url;
};

TOVRA_JSON_RECORD(WebshopUser, id, email)
TOVRA_JSON_RECORD(WebshopRequest, user, target)
TOVRA_JSON_RECORD(WebshopResponse, url)

} // namespace Tovra::Samples
