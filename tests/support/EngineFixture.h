#pragma once

#include "support/TempDir.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/platform/RecordingUrlOpener.h>
#include <tovra/engine/time/ManualWallClock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace Tovra::Testing {

/// The stand-ins a test engine is built with, for the test to drive.
struct TestEngineParts {
    Engine::ManualFrameClock* clock = nullptr;
    Engine::ManualWallClock* wallClock = nullptr;
    Engine::RecordingUrlOpener* browser = nullptr;
};

/// Options for an engine that touches nothing outside `dataDirectory`: a manual frame clock at
/// 60 frames a second, a manual wall clock (2026-01-01T12:00:00Z, offset +00:00), a URL opener
/// that records, and every persistent file under `dataDirectory`.
Engine::EngineOptions MakeTestEngineOptions(const std::filesystem::path& dataDirectory, TestEngineParts& parts,
                                            Engine::Settings settings = {});

/// A fresh engine per test on the manual clocks; time moves only when the test steps frames.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;

    Engine::Engine& engine() { return *engineInstance; }
    Engine::ManualFrameClock& clock() { return *parts.clock; }
    Engine::ManualWallClock& wallClock() { return *parts.wallClock; }
    Engine::RecordingUrlOpener& browser() { return *parts.browser; }
    const std::filesystem::path& dataDirectory() const { return dataDir.Path(); }

    /// Runs `frames` frames of `dt` seconds each.
    void Step(int frames = 1, double dt = 1.0 / 60.0);
    /// Steps frames of `dt` until `done` holds; false when it did not within `maxFrames`.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 600, double dt = 1.0 / 60.0);
    /// Steps frames until `done` holds, waiting for network activity between frames (at most
    /// 5 ms each) instead of sleeping; false when `deadline` of real time passed first. For tests
    /// whose frames wait on real sockets.
    bool PumpFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    /// Shuts the engine down and starts a new one on the same storage ("the app restarts").
    void Restart(Engine::Settings settings = {});

private:
    TempDir dataDir;
    TestEngineParts parts;
    std::unique_ptr<Engine::Engine> engineInstance;
};

} // namespace Tovra::Testing
