#pragma once

#include <tovra/engine/core/FrameClock.h>
#include <tovra/engine/core/Settings.h>
#include <tovra/engine/platform/UrlOpener.h>
#include <tovra/engine/time/WallClock.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace Tovra::Engine {

/// What an engine is built from. Everything left empty gets the desktop default.
struct EngineOptions {
    /// Paces frames and gives their delta: a RealFrameClock at 60 frames a second by default;
    /// tests pass a ManualFrameClock.
    std::unique_ptr<FrameClock> frameClock;
    /// Hosts, keys, ids, paths and limits.
    Settings settings;
    /// "Now" on the local wall clock: the system's by default; tests pass a ManualWallClock.
    std::unique_ptr<WallClock> wallClock;
    /// Opens URLs in the system browser: the "browser.command" program by default; tests pass
    /// a RecordingUrlOpener.
    std::unique_ptr<UrlOpener> urlOpener;
    /// Seed of the general-purpose random source; from the secure source when unset.
    std::optional<std::uint64_t> randomSeed;
};

} // namespace Tovra::Engine
