#pragma once

namespace Tovra::Engine {

/// The part of a click's route a handler listens in: on the way down from the root to the
/// target (TrickleDown) or on the way back up (BubbleUp). At the target both kinds run.
enum class Phase { TrickleDown, BubbleUp };

} // namespace Tovra::Engine
