/*
 * Builds the authentication header and URL of an SDK call, and turns the response into body text
 * or a TovraRequestError.
 */
#include "ServiceCall.h"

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

std::string ServiceCall::UrlOf(SdkService& sdk, const Endpoint& endpoint)
{
    // ApiRoot drops one trailing "/", so a root ending in "/v1/" and the path "/items" join as
    // "/v1/items".
    std::string url = sdk.ApiRoot(endpoint.environment);
    url += endpoint.path;
    return url;
}

std::string ServiceCall::Answer(Models::Response response, Trace trace, const std::string& sentJson)
{
    // Logged before the status check, so a failed call leaves its trace too.
    if (trace == Trace::RequestBody) Engine::Log::Info(sentJson);
    if (response.StatusCode != 200)
        throw Exceptions::TovraRequestError(response.StatusCode, std::move(response.Data), std::move(response.Error));
    // A 200 without a body yields an empty string.
    std::string data = std::move(response.Data).value_or("");
    if (trace == Trace::RawResponse) Engine::Log::Info("[RESPONSE RAW] " + data);
    return data;
}

} // namespace Tovra::Core
