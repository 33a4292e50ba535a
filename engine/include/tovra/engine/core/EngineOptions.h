#pragma once

#include <tovra/engine/core/FrameClock.h>
#include <tovra/engine/core/Settings.h>

#include <memory>

namespace Tovra::Engine {

/// What an engine is built from. Everything left empty gets the desktop default.
struct EngineOptions {
    /// Paces frames and gives their delta: a RealFrameClock at 60 frames a second by default;
    /// tests pass a ManualFrameClock.
    std::unique_ptr<FrameClock> frameClock;
    /// Hosts, keys, ids, paths and limits.
    Settings settings;
};

} // namespace Tovra::Engine
