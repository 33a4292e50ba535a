#pragma once

#include <stdexcept>

namespace Tovra::Engine {

/// Thrown by Engine::Post when the hand-over to the main thread is full: the work was not queued.
class PostQueueFullError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tovra::Engine
