// The desktop host. Until the sample app exists it runs a short walkthrough of the engine on
// the real frame clock.
#include "DemoDirector.h"
#include "DemoServer.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/RealFrameClock.h>
#include <tovra/engine/scene/WeakRef.h>

#include <cstdlib>
#include <exception>
#include <memory>

using namespace Tovra::Engine;

int main()
{
    try {
        Tovra::Host::DemoServer server;
        EngineOptions options;
        options.frameClock = std::make_unique<RealFrameClock>(60.0);
        if (const char* file = std::getenv("TOVRA_SETTINGS_FILE"); file && *file) options.settings = Settings::FromFile(file);
        Engine engine(std::move(options));

        auto& director = engine.CreateGameObject("DemoDirector").AddComponent<Tovra::Host::DemoDirector>();
        director.statusUrl = server.Url("/status");
        WeakRef<Tovra::Host::DemoDirector> alive(director);

        // The game's own loop: one Tick per frame until the walkthrough has destroyed itself.
        const int maxFrames = 60 * 30;
        for (int frame = 0; alive && frame < maxFrames; ++frame) engine.Tick();
        Log::Info("[Demo] " + std::to_string(engine.Time().frameCount) + " frames in " + std::to_string(engine.Time().time) + " s");
        return alive ? 1 : 0;
    } catch (const std::exception& e) {
        Log::Error(std::string("tovra-demo: ") + e.what());
        return 1;
    }
}
