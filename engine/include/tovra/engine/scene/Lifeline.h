#pragma once

#include <tovra/engine/scene/Object.h>

#include <memory>

namespace Tovra::Engine {

/// What a callback bound to an owner keeps of it: the owner's life cell, never the owner. An
/// event, an element or a scheduler that holds a callback asks Holds() before it runs it and
/// drops the callback once the owner (a component or a scene object) is destroyed, so a handler
/// that captured `this` can never run after its component is gone. A default Lifeline has no
/// owner and always holds (the callback lives as long as whatever it is attached to).
class Lifeline {
public:
    Lifeline() = default;
    /// Binds to `owner`: holds while it is not destroyed.
    explicit Lifeline(const Object& owner)
        : life(owner.Life())
    {}

    /// True without an owner, or while the owner is not destroyed.
    bool Holds() const { return !life || life->object != nullptr; }
    /// True when bound to an owner (alive or not).
    bool Bound() const { return static_cast<bool>(life); }

private:
    std::shared_ptr<ObjectLife> life;
};

} // namespace Tovra::Engine
