#include <tovra/core/RestClient.h>

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpRequest.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/DeviceType.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace Tovra::Core {

namespace {

void SetHeaders(Engine::HttpRequest& request, const std::optional<std::vector<Models::RequestHeader>>& headers)
{
    if (!headers) return;
    for (const Models::RequestHeader& header : *headers) request.SetHeader(header.Key, header.Value);
}

// The shop's analytics are a courtesy, not a reason to lose a purchase: a device fact that
// cannot be read or sent ends the list there, and the request goes out with what was set.
void SetAnalyticsHeaders(Engine::HttpRequest& request, Engine::Engine& engine)
{
    try {
        request.SetHeader("x-tovra-orvel-sdk-version", TovraConstants::SdkVersion);
        const Engine::DeviceInfo& device = engine.GetDevice();
        request.SetHeader("x-tovra-orvel-platform", device.platformName);
        request.SetHeader("x-tovra-orvel-runtime", device.runtimeVersion);
        request.SetHeader("x-tovra-orvel-build-guid", device.buildGuid);
        request.SetHeader("x-tovra-orvel-app-version", device.appVersion);
        request.SetHeader("x-tovra-orvel-device-os", device.operatingSystem);
        request.SetHeader("x-tovra-orvel-device-model", device.deviceModel);
        request.SetHeader("x-tovra-orvel-device-type", Engine::DeviceTypeName(device.deviceType));
        request.SetHeader("x-tovra-orvel-editor", device.isEditor ? "True" : "False");
    } catch (...) {
        Engine::Log::Info("[TOVRA] Skipping analytics headers, error: " + Engine::DescribeError(std::current_exception()));
    }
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
    case Engine::HttpResult::ProtocolError:
        response.StatusCode = request.ResponseCode();
        response.Error = request.Error();
        if (keepErrorBody) response.Data = request.TakeBody();
        break;
    default:
        response.StatusCode = 0;
        response.Error = request.Error();
        if (keepErrorBody) response.Data = std::string();
        break;
    }
    return response;
}

} // namespace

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
    SetAnalyticsHeaders(request, Engine::Engine::Require());
    request.SetBody(std::move(body));
    request.Send();
}

Models::Response RestClient::PostResponse(Engine::HttpRequest& request) { return ResponseOf(request, true); }

} // namespace Tovra::Core
