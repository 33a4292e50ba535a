#include "SdkService.h"

#include <tovra/core/TovraConstants.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpHeaderBlock.h>
#include <tovra/engine/net/Url.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/DeviceType.h>

#include <exception>
#include <optional>
#include <string_view>

namespace Tovra::Core {

// The device's analytics headers, built once and handed whole to every request while the
// facts stay as they are, rather than checked and placed one by one for every request. A fact
// that cannot be sent ends the block there, with the reason kept for the log.
struct SdkService::AnalyticsBlock {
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

SdkService::SdkService(Engine::Engine& engine)
    : engine(engine)
{}

SdkService::~SdkService() = default;

SdkService& SdkService::Of(Engine::Engine& engine) { return engine.GetService<SdkService>(); }

SdkService& SdkService::Current() { return Of(Engine::Engine::Require()); }

void SdkService::SetAnalyticsHeaders(Engine::HttpRequest& request)
{
    try {
        request.SetHeader("x-tovra-orvel-sdk-version", TovraConstants::SdkVersion);
        const Engine::DeviceInfo& device = engine.GetDevice();
        if (!analytics || analytics->facts != device) analytics = std::make_unique<AnalyticsBlock>(device);
        request.SetHeaders(analytics->headers);
        if (!analytics->failure.empty()) Engine::Log::Info("[TOVRA] Skipping analytics headers, error: " + analytics->failure);
    } catch (...) {
        Engine::Log::Info("[TOVRA] Skipping analytics headers, error: " + Engine::DescribeError(std::current_exception()));
    }
}

// Every call appends its path to the root, so a root must be a bare http(s) origin with an
// optional path: a query or fragment would swallow the path (the call lands on another
// endpoint and may even "succeed"), and user information would make libcurl send an
// Authorization header on calls that must carry none. The value is never echoed: a root with
// user information holds a password.
//
// The verdict depends on the text alone, so the last root that passed is remembered and the
// same text is not parsed again on every call.
std::string SdkService::ApiRoot(Scripts::Core::TovraEnvironment environment)
{
    const bool isTest = environment == Scripts::Core::TovraEnvironment::Test;
    const char* setting = isTest ? "api.root_url_test" : "api.root_url";
    PassedRoot& passed = isTest ? test : production;
    const Engine::Settings& settings = engine.GetSettings();
    if (std::optional<std::string_view> current = settings.FindView(setting); current && !current->empty() && *current == passed.raw) {
        // Callers append an endpoint's path: room for one, so that costs no second allocation.
        std::string copy;
        copy.reserve(passed.checked.size() + 96);
        copy = passed.checked;
        return copy;
    }
    std::string root = settings.Require(setting);
    std::string raw = root;
    auto refuse = [setting](const std::string& why) -> void {
        throw Engine::SettingsError(std::string("Setting '") + setting + "' is not a usable API root: " + why);
    };
    Engine::UrlParts parts;
    try {
        parts = Engine::Url::Parse(root);
    } catch (const Engine::UrlError&) {
        refuse("it is not an absolute http or https URL");
    }
    if (parts.scheme != "http" && parts.scheme != "https") refuse("it is not an http or https URL");
    if (parts.host.empty()) refuse("it has no host");
    if (parts.hasUserInfo) refuse("it carries user information (user or password before the host)");
    if (root.find('?') != std::string::npos) refuse("it has a query ('?')");
    if (root.find('#') != std::string::npos) refuse("it has a fragment ('#')");
    if (root.ends_with('/')) root.pop_back(); // paths start with "/": "…/" + "/sdk/…" would double it
    passed = {std::move(raw), root};
    return root;
}

} // namespace Tovra::Core
