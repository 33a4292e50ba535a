#pragma once

#include <tovra/engine/async/Task.h>
#include <tovra/engine/net/HttpRequest.h>
#include <tovra/models/RequestHeader.h>
#include <tovra/models/Response.h>

#include <optional>
#include <string>
#include <vector>

namespace Tovra::Core {

/// The SDK's only HTTP transport: one request per call, on the current engine's HTTP client.
///
/// Both calls are coroutines that start at once and complete exactly once, in the frame in
/// which the transfer ends (the engine resumes them from its HTTP step, so there is one
/// completion check per frame and call). An HTTP error status or a connection failure does not
/// fail the task: it comes back in the Response (`Error` set, `StatusCode` never 200), and the
/// caller decides. Only a request that cannot be built or started fails the task (a malformed
/// URL, a bad caller header, an absent Post body).
///
/// There is no instance and no state between calls; each call owns its request from creation to
/// completion, and the request is released on every path. Header values are never logged.
class RestClient {
public:
    /// GETs the URL with exactly the given headers (no content type, no analytics headers).
    /// Yields the Response: `StatusCode`, and `Data` on success or `Error` otherwise (then `Data`
    /// stays absent). Fails with Engine::HttpError for a malformed URL or header, or
    /// std::logic_error when there is no current engine.
    static Engine::Task<Models::Response> Get(std::string url, std::optional<std::vector<Models::RequestHeader>> headers = std::nullopt);

    /// POSTs the JSON text `body`: the given headers in order, then Content-Type and Accept
    /// "application/json", then the nine analytics headers read from the engine's DeviceInfo.
    /// When an analytics value cannot be read or set, the rest are skipped (an info line says
    /// why) and the request still goes. Yields the Response with `Data` set on success and on
    /// failure (the server's error body; "" when no complete answer arrived). Fails with
    /// std::invalid_argument for an absent body, Engine::HttpError for a malformed URL or
    /// caller header, std::logic_error when there is no current engine.
    static Engine::Task<Models::Response> Post(std::string url, std::optional<std::string> body,
                                               std::optional<std::vector<Models::RequestHeader>> headers = std::nullopt);

    /// Post's two halves, for a caller that awaits the request inside its own coroutine instead
    /// of awaiting one more task. StartPost sets up and sends `request` (a POST made on the
    /// current engine's HTTP client) as Post does, throwing what Post fails with; PostResponse
    /// reads the finished request into the Response Post yields. The caller owns the request.
    static void StartPost(Engine::HttpRequest& request, std::string body, const std::optional<std::vector<Models::RequestHeader>>& headers);
    /// The Response of a finished request that StartPost sent (see StartPost).
    static Models::Response PostResponse(Engine::HttpRequest& request);
};

} // namespace Tovra::Core
