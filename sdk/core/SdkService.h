#pragma once

#include <tovra/core/TovraEnvironment.h>
#include <tovra/engine/net/HttpRequest.h>

#include <memory>
#include <string>

namespace Tovra::Engine {
class Engine;
}

namespace Tovra::Core {

/// What the SDK keeps between calls, kept per engine (a service of the engine): the analytics
/// headers built from the engine's device facts and the API roots that last passed their check.
/// The static face (TovraCheckout, RestClient, TovraConstants) reaches it through the current
/// engine; each engine has its own, so two engines never see each other's.
///
/// Internal to the SDK: not an installed header.
class SdkService {
public:
    /// Made by Engine::GetService; use Of or Current.
    explicit SdkService(Engine::Engine& engine);
    ~SdkService();
    SdkService(const SdkService&) = delete;
    SdkService& operator=(const SdkService&) = delete;

    /// The engine's SDK service, made on first use.
    static SdkService& Of(Engine::Engine& engine);
    /// The current engine's; throws std::logic_error when there is none.
    static SdkService& Current();

    /// The engine this service serves.
    Engine::Engine& GetEngine() { return engine; }

    /// Sets the SDK version header and the analytics headers of the engine's device facts on
    /// `request`. They are a courtesy, not a reason to lose a purchase: a fact that cannot be read
    /// or sent ends the list there (an info line says why) and the request goes with what was set.
    void SetAnalyticsHeaders(Engine::HttpRequest& request);

    /// The environment's API root: the "api.root_url_test" setting for Test, "api.root_url" for
    /// any other, checked and with one trailing "/" dropped. Throws Engine::SettingsError naming
    /// the setting (never its value) when it is missing or not a usable root (see
    /// TovraConstants::RootUrl).
    std::string ApiRoot(Scripts::Core::TovraEnvironment environment);

private:
    struct AnalyticsBlock;
    struct PassedRoot {
        std::string raw;
        std::string checked;
    };

    Engine::Engine& engine;
    std::unique_ptr<AnalyticsBlock> analytics; // rebuilt when the device facts change
    PassedRoot production;
    PassedRoot test;
};

} // namespace Tovra::Core
