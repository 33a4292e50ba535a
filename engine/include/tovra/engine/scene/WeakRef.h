#pragma once

#include <tovra/engine/scene/Object.h>

#include <memory>

namespace Tovra::Engine {

/// A reference to a scene object or component that reads empty once its target is destroyed
/// (or its engine is gone). Keep one of these, not a raw pointer, across frames and across a
/// co_await. Copying is cheap; it does not keep the target alive.
template <class T> class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* target) // NOLINT(google-explicit-constructor): reads like assigning a pointer
        : life(target ? target->Life() : nullptr)
    {}
    WeakRef(T& target)
        : life(target.Life())
    {}

    /// The target, or null when it was destroyed or never set. Not owned by the caller.
    T* Get() const
    {
        if (!life || !life->object) return nullptr;
        return static_cast<T*>(life->object);
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const WeakRef& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { life.reset(); }

private:
    std::shared_ptr<ObjectLife> life;
};

} // namespace Tovra::Engine
