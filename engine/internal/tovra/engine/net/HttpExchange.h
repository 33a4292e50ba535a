#pragma once

#include <tovra/engine/net/HttpRequest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Engine {

/// One finished HTTP exchange as an observer sees it (a network panel, a trace). Every secret is
/// already masked: credential headers, token and code fields of JSON and form bodies, secret
/// query parameters, and anything shaped like a JWT read "•••". Plain values owned by the record.
struct HttpExchange {
    std::uint64_t id = 0;                                            ///< unique per client, in order of sending
    std::string method;                                              ///< "GET" or "POST"
    std::string url;                                                 ///< masked
    std::vector<std::pair<std::string, std::string>> requestHeaders; ///< as sent by the caller, masked
    std::string requestBody;                                         ///< masked
    HttpResult result = HttpResult::InProgress;
    long status = 0;                                                  ///< 0 when no response arrived
    std::string error;                                                ///< the HTTP layer's text when not Success
    std::vector<std::pair<std::string, std::string>> responseHeaders; ///< masked
    std::string responseBody;                                         ///< masked
    double seconds = 0;                                               ///< from Send to the end
    std::size_t requestBytes = 0;                                     ///< body bytes sent
    std::size_t responseBytes = 0;                                    ///< body bytes received
};

/// Told of every exchange of an HttpClient once it ends (aborted ones included), on the thread
/// that polls the client. A client without an observer does none of this work.
class HttpObserver {
public:
    virtual ~HttpObserver() = default;
    /// The exchange, masked; the record lives only during the call.
    virtual void OnExchange(const HttpExchange& exchange) = 0;
};

} // namespace Tovra::Engine
