#include "app/SampleApp.h"

#include "app/ScreenSection.h"

#include "shell/StoreUIAuthController.h"
#include "signin/AuthenticationManager.h"
#include "store/NavigationBlocker.h"
#include "store/StoreExample.h"
#include "store/TovraStoreUIController.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/ScreenDocument.h>

namespace Tovra::Samples {

using Engine::GameObject;
using Engine::ImageRef;
using Engine::Log;
using Engine::ScreenDocument;

SampleApp SampleApp::Build(Tovra::Engine::Engine& engine)
{
    SampleApp app;
    app.settings = SampleAppSettings::From(engine.GetSettings());

    app.authentication = engine.CreateGameObject("AuthenticationManager").AddComponent<AuthenticationManager>();

    // One screen document carries the whole main screen: the account controller drives its tabs
    // and profile, the store controller its store tab; both wait for their first frame to bind.
    auto& screen = engine.CreateGameObject(MAIN_SCREEN_OBJECT);
    app.mainScreen = screen;
    auto& document = screen.AddComponent<ScreenDocument>();
    app.mainDocument = document;
    if (document.Load(app.settings.mainLayout.string())) Log::Info("[App] main screen " + app.settings.mainLayout.string());
    auto& account = screen.AddComponent<StoreUIAuthController>();
    account.storeUIDocument = document;
    app.account = account;

    // The store runs on an object of its own, so its host can open and close it (S and Escape).
    auto& storeScreen = engine.CreateGameObject(STORE_SCREEN_OBJECT);
    auto& section = storeScreen.AddComponent<ScreenSection>();
    section.document = document;
    section.elementName = "store-tab-content";
    section.closedHintName = "store-closed-hint";
    auto& store = storeScreen.AddComponent<TovraStoreUIController>();
    store.storeUIDocument = document;
    store.apiKey = app.settings.apiKey;
    for (const std::string& image : app.settings.itemImages) store.itemImages.push_back(ImageRef{image});
    app.store = store;
    auto& example = engine.CreateGameObject("StoreExample").AddComponent<StoreExample>();
    example.storeUIDocument = document;
    example.storeScreenObject = &storeScreen;
    example.showStoreOnStart = true;

    // Its scene setting must be there before it wakes, so it wakes once set.
    auto& blockerObject = engine.CreateGameObject(NavigationBlocker::OBJECT_NAME);
    blockerObject.SetActive(false);
    auto& blocker = blockerObject.AddComponent<NavigationBlocker>();
    blocker.uiDocument = document;
    blockerObject.SetActive(true);
    app.blocker = blocker;
    return app;
}

AuthenticationManager* SampleApp::Authentication() const { return authentication.Get(); }

GameObject* SampleApp::MainScreen() const { return mainScreen.Get(); }

ScreenDocument* SampleApp::MainDocument() const { return mainDocument.Get(); }

NavigationBlocker* SampleApp::Blocker() const { return blocker.Get(); }

StoreUIAuthController* SampleApp::Account() const { return account.Get(); }

TovraStoreUIController* SampleApp::Store() const { return store.Get(); }

} // namespace Tovra::Samples
