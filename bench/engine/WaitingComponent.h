#pragma once

#include <tovra/engine/Engine.h>

namespace Tovra::Bench {

/// A component as busy as an ordinary game's: an Update every frame and, from Start on, a routine
/// that waits (for good). The frame and scene benchmarks fill their scenes with it.
class WaitingComponent : public Engine::Component {
public:
    int updates = 0;
    Engine::Routine Wait() { co_await Engine::WaitForSeconds(1e9); }

protected:
    void Start() override { StartRoutine(Wait()); }
    void Update() override { ++updates; }
};

} // namespace Tovra::Bench
