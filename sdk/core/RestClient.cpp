/*
 * Sends one HTTP request per call on the current engine and turns its outcome into a
 * Models::Response. Get and Post are coroutines that suspend until the request finishes; a failed
 * exchange then comes back in StatusCode and Error instead of as an exception. StartPost and
 * PostResponse are the halves of a POST on either side of that wait, so the same request must
 * outlive both.
 */
#include <tovra/core/RestClient.h>

#include "SdkService.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/net/HttpRequest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tovra::Core {

namespace {

void SetHeaders(Engine::HttpRequest& request, const std::optional<std::vector<Models::RequestHeader>>& headers)
{
    if (!headers) return;
    for (const Models::RequestHeader& header : *headers) request.SetHeader(header.Key, header.Value);
}

// An answer that did not arrive whole (refused, timed out, cut off after its head) is no answer:
// its status is 0 even when a "200" head came first, and what part of a body arrived is dropped,
// so nobody reads half a record as the server's word.
Models::Response ResponseOf(Engine::HttpRequest& request, bool keepErrorBody)
{
    Models::Response response;
    switch (request.Result()) {
    case Engine::HttpResult::Success:
        response.StatusCode = request.ResponseCode();
        response.Data = request.TakeBody();
        break;
    // A status did arrive, so it is passed on beside the error text. A POST keeps the body too; a
    // GET leaves Data as constructed.
    case Engine::HttpResult::ProtocolError:
        response.StatusCode = request.ResponseCode();
        response.Error = request.Error();
        if (keepErrorBody) response.Data = request.TakeBody();
        break;
    default:
        response.StatusCode = 0;
        response.Error = request.Error();
        // A POST cut off halfway through its answer ends with StatusCode 0 and Data "", not the
        // partial text.
        if (keepErrorBody) response.Data = std::string();
        break;
    }
    return response;
}

} // namespace

// The parameters are taken by value so that the coroutine frame owns them while it is suspended.
Engine::Task<Models::Response> RestClient::Get(std::string url, std::optional<std::vector<Models::RequestHeader>> headers)
{
    Engine::Engine& engine = Engine::Engine::Require();
    Engine::HttpRequest request(engine.GetHttp(), Engine::HttpMethod::Get, std::move(url));
    SetHeaders(request, headers);
    request.Send();
    co_await request;
    co_return ResponseOf(request, false);
}

Engine::Task<Models::Response> RestClient::Post(std::string url, std::optional<std::string> body,
                                                std::optional<std::vector<Models::RequestHeader>> headers)
{
    // Only an absent body is refused; an empty string is sent as it is.
    if (!body) throw std::invalid_argument("RestClient::Post: the request body is required (JSON text)");
    Engine::HttpRequest request(Engine::Engine::Require().GetHttp(), Engine::HttpMethod::Post, std::move(url));
    StartPost(request, std::move(*body), headers);
    co_await request;
    co_return PostResponse(request);
}

void RestClient::StartPost(Engine::HttpRequest& request, std::string body, const std::optional<std::vector<Models::RequestHeader>>& headers)
{
    SetHeaders(request, headers);
    request.SetHeader("Content-Type", "application/json");
    request.SetHeader("Accept", "application/json");
    SdkService::Current().SetAnalyticsHeaders(request);
    request.SetBody(std::move(body));
    // Headers and body must all be set before this starts the exchange.
    request.Send();
}

Models::Response RestClient::PostResponse(Engine::HttpRequest& request) { return ResponseOf(request, true); }

} // namespace Tovra::Core
