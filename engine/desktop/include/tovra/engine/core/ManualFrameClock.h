#pragma once

#include <tovra/engine/core/FrameClock.h>

namespace Tovra::Engine {

/// A clock that never looks at real time: every frame advances by the delta the test chose.
class ManualFrameClock final : public FrameClock {
public:
    explicit ManualFrameClock(double deltaSeconds = 1.0 / 60.0);
    /// Sets the delta of the following frames. Throws std::invalid_argument for a negative value.
    void SetDelta(double deltaSeconds);
    double Delta() const { return delta; }
    double BeginFrame() override { return delta; }

private:
    double delta;
};

} // namespace Tovra::Engine
