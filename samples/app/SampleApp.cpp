#include "app/SampleApp.h"

#include "app/standin/DemoAccountWiring.h"
#include "app/standin/DemoCheckout.h"
#include "app/standin/DemoScreenWiring.h"
#include "signin/AuthenticationManager.h"
#include "store/NavigationBlocker.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/ScreenDocument.h>

namespace Tovra::Samples {

using namespace Tovra::Engine;

SampleApp SampleApp::Build(Engine::Engine& engine)
{
    SampleApp app;
    app.settings = SampleAppSettings::From(engine.GetSettings());

    app.authentication = engine.CreateGameObject("AuthenticationManager").AddComponent<AuthenticationManager>();

    auto& screen = engine.CreateGameObject(MAIN_SCREEN_OBJECT);
    app.mainScreen = screen;
    auto& document = screen.AddComponent<ScreenDocument>();
    app.mainDocument = document;
    if (document.Load(app.settings.mainLayout.string())) Log::Info("[App] main screen " + app.settings.mainLayout.string());
    screen.AddComponent<StandIn::DemoScreenWiring>();
    screen.AddComponent<StandIn::DemoAccountWiring>().apiKey = app.settings.apiKey;
    screen.AddComponent<StandIn::DemoCheckout>().apiKey = app.settings.apiKey;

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

} // namespace Tovra::Samples
