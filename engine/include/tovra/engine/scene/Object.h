#pragma once

#include <cstdint>
#include <memory>

namespace Tovra::Engine {

class Engine;
class Object;

/// The shared "is it still there" cell of one scene object or component. Weak references hold
/// it; destruction empties it at once, so every reference reads empty from that moment on even
/// though the memory itself is only released at the end of the frame.
struct ObjectLife {
    Object* object = nullptr;
};

/// Base of everything the scene owns (game objects and components). Not copyable, not movable:
/// the engine hands out references and weak references, never values.
class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// A number unique among all objects of the process; never reused.
    std::uint64_t InstanceId() const { return instanceId; }
    /// True once destruction was requested (the object may still be in memory until frame end).
    bool IsDestroyed() const { return life->object == nullptr; }
    /// The engine that owns this object.
    Engine& GetEngine() const { return *engine; }
    /// The cell weak references share; owned jointly by the object and its references.
    const std::shared_ptr<ObjectLife>& Life() const { return life; }

protected:
    explicit Object(Engine& engine);

private:
    friend class Scene;
    void MarkDestroyed() { life->object = nullptr; }

    Engine* engine;
    std::uint64_t instanceId;
    std::shared_ptr<ObjectLife> life;
};

} // namespace Tovra::Engine
