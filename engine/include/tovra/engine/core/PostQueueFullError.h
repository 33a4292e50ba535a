#pragma once

#include <tovra/engine/core/Error.h>

namespace Tovra::Engine {

namespace Detail {
struct PostQueueArea;
}

/// Thrown by Engine::Post when the hand-over to the main thread is full: the work was not queued.
using PostQueueFullError = Error<Detail::PostQueueArea>;

} // namespace Tovra::Engine
