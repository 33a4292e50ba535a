#include "ServiceCall.h"

#include <tovra/core/RestClient.h>
#include <tovra/core/TovraEnvironmentAdapter.h>
#include <tovra/core/TovraRequestError.h>
#include <tovra/engine/core/Log.h>

namespace Tovra::Core {

std::vector<Models::RequestHeader> ServiceCall::ApiKeyHeader(std::string apiKey)
{
    return {Models::RequestHeader{"X-Tovra-Api-Key", std::move(apiKey)}};
}

std::vector<Models::RequestHeader> ServiceCall::BearerHeader(const std::string& idToken)
{
    return {Models::RequestHeader{"Authorization", "Bearer " + idToken}};
}

Engine::Task<std::string> ServiceCall::Exchange(Endpoint endpoint, std::string json)
{
    std::string url = Scripts::Core::TovraEnvironmentAdapter::GetRootUrl(endpoint.environment);
    url += endpoint.path;
    // The body is kept only when it is to be logged once the answer is back.
    // (Chosen before the co_await: g++ 12 destroys a temporary made inside that expression twice.)
    bool traceBody = endpoint.trace == Trace::RequestBody;
    std::string sent = traceBody ? json : std::move(json);
    Models::Response response = co_await RestClient::Post(std::move(url), std::move(sent), std::move(endpoint.headers));
    if (traceBody) Engine::Log::Info(json);
    if (response.StatusCode != 200)
        throw Exceptions::TovraRequestError(response.StatusCode, std::move(response.Data), std::move(response.Error));
    std::string data = std::move(response.Data).value_or("");
    if (endpoint.trace == Trace::RawResponse) Engine::Log::Info("[RESPONSE RAW] " + data);
    co_return data;
}

} // namespace Tovra::Core
