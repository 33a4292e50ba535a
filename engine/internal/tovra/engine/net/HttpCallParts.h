#pragma once

#include <tovra/engine/net/HttpRequest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Tovra::Engine {

/// What one HttpCall sends, as its caller gives it.
struct HttpCallParts {
    using Fields = std::vector<std::pair<std::string, std::string>>;

    HttpMethod method = HttpMethod::Get;
    std::string url;
    Fields headers; ///< sent in this order (see HttpRequest::SetHeader)
    /// Raw bytes sent as they are, or fields sent form-encoded (see HttpRequest::SetBody and
    /// SetForm). Only a POST carries a body: a GET with one ends the call unsent.
    std::variant<std::string, Fields> body;
    int timeoutSeconds = 0; ///< the whole call's own limit; 0 = only the client's limits
    bool sendOnce = false;  ///< never sent twice by the transport (see HttpRequest::SetSendOnce)
};

} // namespace Tovra::Engine
