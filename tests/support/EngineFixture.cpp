/*
 * Builds test engines on hand-driven clocks and runs their frames. The raw pointers in parts reach
 * into objects the engine's options own, so they are renewed with each engine. Step and RunUntil
 * count frames, while PumpFramesUntil is bounded by real time.
 */
#include "EngineFixture.h"

#include <tovra/engine/net/HttpClientAccess.h>

namespace Tovra::Testing {

Engine::EngineOptions MakeTestEngineOptions(const std::filesystem::path& dataDirectory, TestEngineParts& parts, Engine::Settings settings)
{
    Engine::EngineOptions options;
    auto clock = std::make_unique<Engine::ManualFrameClock>(1.0 / 60.0);
    auto wall = std::make_unique<Engine::ManualWallClock>(1767268800LL * 1000000, 0);
    auto browser = std::make_unique<Engine::RecordingUrlOpener>();
    // Take the raw pointers before the moves below, which leave these unique_ptrs null.
    parts = {clock.get(), wall.get(), browser.get()};
    options.frameClock = std::move(clock);
    options.wallClock = std::move(wall);
    options.urlOpener = std::move(browser);
    // Set last, so it replaces any storage directory in the caller's settings.
    settings.Set("storage.directory", dataDirectory.string());
    options.settings = std::move(settings);
    return options;
}

EngineFixture::EngineFixture()
    : engineInstance(std::make_unique<Engine::Engine>(MakeTestEngineOptions(dataDir.Path(), parts)))
{}

EngineFixture::~EngineFixture() = default;

bool EngineFixture::PumpFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        Tovra::Engine::HttpClientAccess::WaitForActivity(engineInstance->GetHttp(), 5);
        engineInstance->Tick();
    }
    return true;
}

void EngineFixture::Restart(Engine::Settings settings)
{
    // Destroy the old engine first: assignment alone would build the new one while the old still
    // used the same directory.
    engineInstance.reset();
    engineInstance = std::make_unique<Engine::Engine>(MakeTestEngineOptions(dataDir.Path(), parts, std::move(settings)));
}

void EngineFixture::Step(int frames, double dt)
{
    parts.clock->SetDelta(dt);
    for (int i = 0; i < frames; ++i) engineInstance->Tick();
}

bool EngineFixture::RunUntil(const std::function<bool()>& done, int maxFrames, double dt)
{
    parts.clock->SetDelta(dt);
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engineInstance->Tick();
    }
    // The last frame may have met the condition, so ask once more.
    return done();
}

} // namespace Tovra::Testing
