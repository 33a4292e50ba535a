#pragma once

#include <tovra/engine/net/HttpRequest.h>

#include <string>

namespace Tovra::Engine {

/// How one HttpCall ended, as a plain value: its call owns it and hands it out read-only.
struct HttpReply {
    bool sent = false;                          ///< false: the request never went out (error says why)
    HttpResult result = HttpResult::InProgress; ///< how the transfer ended; InProgress only when not sent
    long status = 0;                            ///< the HTTP status received, 0 when no response arrived
    std::string error;                          ///< "" on Success; else as HttpRequest::Error, or why it was not sent
    std::string body;                           ///< the response body as received, also for error statuses

    /// Whether the transfer ended in Success (a response with a status below 400).
    bool Succeeded() const { return result == HttpResult::Success; }
};

} // namespace Tovra::Engine
