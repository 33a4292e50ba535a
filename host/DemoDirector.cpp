/*
 * Runs a scripted tour of the engine as one component that ends by destroying itself. Awake
 * subscribes to deep links before Start launches the Walkthrough routine, so the link the routine
 * pushes finds its listener. The routine awaits FetchStatus, which reads statusUrl, so that must
 * be set before the routine gets there. OnDestroy drops the subscription and raises finished.
 */
#include "DemoDirector.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/engine/json/JsonRecord.h>
#include <tovra/engine/net/HttpRequest.h>

#include <fmt/format.h>

namespace Tovra::Host {

namespace {

struct ServiceStatus {
    std::string service;
    bool healthy = false;
    std::string region;
};
TOVRA_JSON_RECORD(ServiceStatus, service, healthy, region)

} // namespace

using namespace Tovra::Engine;

void DemoDirector::Awake()
{
    deepLinkToken = GetEngine().GetDeepLinks().Activated.Subscribe(
        [](const std::string& url) { Log::Info("[Demo] deep link arrived: " + url); });
}

void DemoDirector::Start()
{
    Log::Info("[Demo] started in frame " + std::to_string(GetEngine().Time().frameCount));
    StartRoutine(Walkthrough());
}

void DemoDirector::OnDestroy()
{
    GetEngine().GetDeepLinks().Activated.Unsubscribe(deepLinkToken);
    // Set here and not at the end of Walkthrough, so a director destroyed early also counts as
    // finished.
    finished = true;
}

Task<std::string> DemoDirector::FetchStatus()
{
    HttpRequest request(GetEngine().GetHttp(), HttpMethod::Get, statusUrl);
    request.SetHeader("Accept", "application/json");
    request.Send();
    co_await request;
    // A failure here or in the JSON mapping below surfaces at Walkthrough's co_await, where it is
    // logged and the tour goes on.
    if (request.Result() != HttpResult::Success)
        throw std::runtime_error("status request failed: " + request.Error());
    auto status = Json::Deserialize<ServiceStatus>(request.Body());
    co_return fmt::format("service={} healthy={} region={} (JSON back out: {})", status.service, status.healthy, status.region,
                          Json::Serialize(status));
}

Routine DemoDirector::Walkthrough()
{
    // Counts 3, 2, 1 with half a second after each, so the request starts about 1.5 seconds in.
    for (int i = 3; i > 0; --i) {
        Log::Info(fmt::format("[Demo] {}... (t={:.2f}s, frame {})", i, GetEngine().Time().time, GetEngine().Time().frameCount));
        co_await WaitForSeconds(0.5);
    }
    Log::Info("[Demo] GET " + statusUrl);
    auto status = FetchStatus();
    try {
        std::string text = co_await status;
        Log::Info("[Demo] " + text + fmt::format(" in frame {}", GetEngine().Time().frameCount));
    } catch (const std::exception& e) {
        Log::Error(std::string("[Demo] ") + e.what());
    }
    GetEngine().GetDeepLinks().Push("tovrademo://callback?demo=1");
    // Time passes between the push and the destruction because OnDestroy removes the handler that
    // reports the link.
    co_await NextFrame();
    co_await WaitForSeconds(0.25);
    Log::Info("[Demo] done; destroying the director");
    GetEngine().Destroy(GetGameObject());
}

} // namespace Tovra::Host
