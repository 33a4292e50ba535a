#pragma once

#include <tovra/engine/EngineOptions.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/platform/RecordingUrlOpener.h>
#include <tovra/engine/time/ManualWallClock.h>

#include <filesystem>
#include <memory>

namespace Tovra::Fuzz {

/// Options for the one engine of a fuzz process: manual clocks, a recording browser, storage in
/// `storage`, and the console log off (a fuzzer runs thousands of inputs a second).
inline Engine::EngineOptions FuzzEngineOptions(const std::filesystem::path& storage)
{
    Engine::Log::SetConsoleEnabled(false);
    Engine::EngineOptions options;
    options.frameClock = std::make_unique<Engine::ManualFrameClock>();
    options.wallClock = std::make_unique<Engine::ManualWallClock>(1767268800LL * 1000000, 0);
    options.urlOpener = std::make_unique<Engine::RecordingUrlOpener>();
    options.settings.Set("storage.directory", storage.string());
    return options;
}

} // namespace Tovra::Fuzz
