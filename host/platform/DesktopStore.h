#pragma once

namespace Tovra::Engine {
class PurchasingService;
class Settings;
} // namespace Tovra::Engine

namespace Tovra::Host {

/// The desktop's in-app store: fills the engine's purchasing stand-in with the sample's four
/// products and their prices, and from the settings whether the store service is there
/// ("purchasing.available") and knows the app ("purchasing.app_known"); both default to yes.
class DesktopStore {
public:
    DesktopStore() = delete;

    /// Sets up `service` before anything initializes against it.
    static void Configure(Engine::PurchasingService& service, const Engine::Settings& settings);
};

} // namespace Tovra::Host
