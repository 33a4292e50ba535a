#include <tovra/core/RestClient.h>

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpHeaderBlock.h>
#include <tovra/engine/net/HttpRequest.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/DeviceType.h>

#include <exception>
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

// The device's analytics headers, built once and handed whole to every request while the
// facts stay as they are, rather than checked and placed one by one for every request. A fact
// that cannot be sent ends the block there, with the reason kept for the log.
struct AnalyticsBlock {
    Engine::DeviceInfo facts; // as they were when the block was built
    Engine::HttpHeaderBlock headers;
    std::string failure; // empty when every header made it

    explicit AnalyticsBlock(const Engine::DeviceInfo& device)
        : facts(device)
    {
        try {
            // Named as a request's own headers are: the log line tells the same story either way.
            auto add = [this](std::string_view name, std::string_view value) { headers.Add(name, value, "HttpRequest::SetHeader"); };
            add("x-tovra-orvel-platform", device.platformName);
            add("x-tovra-orvel-runtime", device.runtimeVersion);
            add("x-tovra-orvel-build-guid", device.buildGuid);
            add("x-tovra-orvel-app-version", device.appVersion);
            add("x-tovra-orvel-device-os", device.operatingSystem);
            add("x-tovra-orvel-device-model", device.deviceModel);
            add("x-tovra-orvel-device-type", Engine::DeviceTypeName(device.deviceType));
            add("x-tovra-orvel-editor", device.isEditor ? "True" : "False");
        } catch (...) {
            failure = Engine::DescribeError(std::current_exception());
        }
    }
};

// The shop's analytics are a courtesy, not a reason to lose a purchase: a device fact that
// cannot be read or sent ends the list there, and the request goes out with what was set.
void SetAnalyticsHeaders(Engine::HttpRequest& request, Engine::Engine& engine)
{
    try {
        request.SetHeader("x-tovra-orvel-sdk-version", TovraConstants::SdkVersion);
        const Engine::DeviceInfo& device = engine.GetDevice();
        // Per thread, as engines are; rebuilt when the facts change.
        thread_local std::optional<AnalyticsBlock> cached;
        if (!cached || cached->facts != device) cached.emplace(device);
        request.SetHeaders(cached->headers);
        if (!cached->failure.empty()) Engine::Log::Info("[TOVRA] Skipping analytics headers, error: " + cached->failure);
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
