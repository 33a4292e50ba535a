#pragma once

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/ManualFrameClock.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Tovra::Testing {

/// A fresh engine per test on the manual clock: time moves only when the test steps frames.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;

    Engine::Engine& engine() { return *engineInstance; }
    Engine::ManualFrameClock& clock() { return *clockPtr; }

    /// Runs `frames` frames of `dt` seconds each.
    void Step(int frames = 1, double dt = 1.0 / 60.0);
    /// Steps frames of `dt` until `done` holds; false when it did not within `maxFrames`.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 600, double dt = 1.0 / 60.0);

public:
    /// The options test engines are built with: a manual clock at 60 frames a second.
    static Engine::EngineOptions DefaultOptions(Engine::ManualFrameClock*& clockOut);

private:
    Engine::ManualFrameClock* clockPtr = nullptr;
    std::unique_ptr<Engine::Engine> engineInstance;
};

} // namespace Tovra::Testing
