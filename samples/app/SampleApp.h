#pragma once

#include "app/SampleAppSettings.h"

#include <tovra/engine/scene/WeakRef.h>

namespace Tovra::Engine {
class Engine;
class GameObject;
class ScreenDocument;
} // namespace Tovra::Engine

namespace Tovra::Samples {

class AuthenticationManager;
class NavigationBlocker;
class StoreUIAuthController;
class TovraStoreUIController;

/// The sample app's composition root: builds its whole scene on an engine, the way a game's
/// scene file would, with the set-up values from the engine's settings (SampleAppSettings).
/// The desktop host calls it once at start-up; tests call it on the manual clock.
///
/// The scene it builds:
/// - "AuthenticationManager": the sign-in service, kept across screen loads; created first, so
///   the launch URL and every later deep link reach it;
/// - "MainScreen": the main screen's ScreenDocument (loaded at once) with the StoreUIAuthController
///   that drives its tabs, help cards, profile and web shop button;
/// - "StoreScreen": the TovraStoreUIController on the main screen's store tab (the shop's key
///   and the item pictures from the settings), with "StoreExample" as its host, open at start;
/// - "NavigationBlocker": the blocker over the main screen.
///
/// The engine owns every object; the SampleApp returned only refers to them weakly, so it reads
/// empty for whatever was destroyed since.
class SampleApp {
public:
    static constexpr const char* MAIN_SCREEN_OBJECT = "MainScreen";
    static constexpr const char* STORE_SCREEN_OBJECT = "StoreScreen";

    /// Builds the scene on `engine` from its settings; returns what it built.
    static SampleApp Build(Engine::Engine& engine);

    /// The sign-in service, or null once destroyed. Owned by the engine.
    AuthenticationManager* Authentication() const;
    /// The main screen's object, or null. Owned by the engine.
    Engine::GameObject* MainScreen() const;
    /// The main screen's document, or null. Owned by the engine.
    Engine::ScreenDocument* MainDocument() const;
    /// The navigation blocker, or null. Owned by the engine.
    NavigationBlocker* Blocker() const;
    /// The account screen's controller, or null. Owned by the engine.
    StoreUIAuthController* Account() const;
    /// The store's controller, or null. Owned by the engine.
    TovraStoreUIController* Store() const;
    /// The values the scene was set up with.
    const SampleAppSettings& Settings() const { return settings; }

private:
    SampleAppSettings settings;
    Engine::WeakRef<AuthenticationManager> authentication;
    Engine::WeakRef<Engine::GameObject> mainScreen;
    Engine::WeakRef<Engine::ScreenDocument> mainDocument;
    Engine::WeakRef<NavigationBlocker> blocker;
    Engine::WeakRef<StoreUIAuthController> account;
    Engine::WeakRef<TovraStoreUIController> store;
};

} // namespace Tovra::Samples
