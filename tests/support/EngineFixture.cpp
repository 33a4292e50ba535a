#include "EngineFixture.h"

namespace Tovra::Testing {

Engine::EngineOptions EngineFixture::DefaultOptions(Engine::ManualFrameClock*& clockOut)
{
    Engine::EngineOptions options;
    auto clock = std::make_unique<Engine::ManualFrameClock>(1.0 / 60.0);
    clockOut = clock.get();
    options.frameClock = std::move(clock);
    return options;
}

EngineFixture::EngineFixture()
    : engineInstance(std::make_unique<Engine::Engine>(DefaultOptions(clockPtr)))
{
}

EngineFixture::~EngineFixture() = default;

void EngineFixture::Step(int frames, double dt)
{
    clockPtr->SetDelta(dt);
    for (int i = 0; i < frames; ++i) engineInstance->Tick();
}

bool EngineFixture::RunUntil(const std::function<bool()>& done, int maxFrames, double dt)
{
    clockPtr->SetDelta(dt);
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engineInstance->Tick();
    }
    return done();
}

} // namespace Tovra::Testing
