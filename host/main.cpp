// The desktop host. Until the sample app exists it starts the local backend in process and walks
// through the SDK calls against it on the real frame clock.
#include "DemoDirector.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/RealFrameClock.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/sandbox/Sandbox.h>

#include <cstdlib>
#include <exception>
#include <memory>

using namespace Tovra::Engine;

int main()
{
    try {
        Tovra::Sandbox::SandboxConfig backendConfig;
        const char* settingsFile = std::getenv("TOVRA_SETTINGS_FILE");
        if (settingsFile && *settingsFile) backendConfig = Tovra::Sandbox::SandboxConfig::FromSettingsFile(settingsFile);
        backendConfig.port = 0;
        Tovra::Sandbox::Sandbox backend(backendConfig);
        Log::Info("[Demo] local backend on " + backend.BaseUrl());

        EngineOptions options;
        options.frameClock = std::make_unique<RealFrameClock>(60.0);
        if (settingsFile && *settingsFile) options.settings = Settings::FromFile(settingsFile);
        // Both environments point at the local backend.
        options.settings.Set("api.root_url", backend.BaseUrl());
        options.settings.Set("api.root_url_test", backend.BaseUrl());
        Engine engine(std::move(options));

        auto& director = engine.CreateGameObject("DemoDirector").AddComponent<Tovra::Host::DemoDirector>();
        director.apiKey = backend.ApiKey();
        director.idToken = backend.MintIdToken("player-42", "player42@example.com", "Player 42");
        WeakRef<Tovra::Host::DemoDirector> alive(director);

        // The game's own loop: one Tick per frame until the walkthrough has destroyed itself.
        const int maxFrames = 60 * 60;
        for (int frame = 0; alive && frame < maxFrames; ++frame) engine.Tick();
        Log::Info("[Demo] " + std::to_string(engine.Time().frameCount) + " frames in " + std::to_string(engine.Time().time) + " s");
        return alive ? 1 : 0;
    } catch (const std::exception& e) {
        Log::Error(std::string("tovra-demo: ") + e.what());
        return 1;
    }
}
