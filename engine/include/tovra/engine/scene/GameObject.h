#pragma once

#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/Object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tovra::Engine {

class Engine;

/// A named node of the scene: it owns its components and may have a parent and children.
/// Created with Engine::CreateGameObject and owned by the engine; destroyed with Engine::Destroy.
/// Deactivating an object deactivates its children too and ends its routines for good.
class GameObject final : public Object {
public:
    ~GameObject() override;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }

    /// The object's own active flag.
    bool ActiveSelf() const { return activeSelf; }
    /// Active itself and every parent active: what decides whether its components run.
    bool ActiveInHierarchy() const;
    /// Activates or deactivates the object (and so its hierarchy).
    void SetActive(bool active);

    /// Creates a component of type T on this object, runs its creation callbacks and returns it.
    /// The object owns it. If its Awake destroys the object, the component is returned destroyed.
    template <class T, class... Args> T& AddComponent(Args&&... args)
    {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        RefuseIfDestroyed();
        auto* previous = constructing;
        constructing = this;
        std::unique_ptr<T> component;
        try {
            component.reset(new T(std::forward<Args>(args)...));
        } catch (...) {
            constructing = previous;
            throw;
        }
        constructing = previous;
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }

    /// The first component of type T that is not destroyed, or null. Not owned by the caller.
    template <class T> T* GetComponent() const
    {
        for (auto& c : components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    /// Every live component of type T, in the order they were added.
    template <class T> std::vector<T*> GetComponents() const
    {
        std::vector<T*> out;
        for (auto& c : components)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }

    /// The parent object, or null for a root object.
    GameObject* Parent() const { return parent; }
    /// Makes this a child of `newParent` (null: a root object). Throws std::invalid_argument
    /// for a parent in another engine, a destroyed parent, or a cycle.
    void SetParent(GameObject* newParent);
    /// The live children in the order they were attached.
    std::vector<GameObject*> Children() const;
    /// The first live child with that name, or null.
    GameObject* FindChild(std::string_view childName) const;

    /// Whether the object survives screen loads (set with Engine::KeepAcrossLoads).
    bool KeptAcrossLoads() const;

    /// The object under construction by AddComponent (what Component's constructor attaches to).
    static GameObject* Constructing() { return constructing; }

private:
    friend class Scene;
    GameObject(Engine& engine, std::string name);

    void Attach(std::unique_ptr<Component> component);
    void RefuseIfDestroyed() const;

    std::string name;
    bool activeSelf = true;
    // ActiveInHierarchy as of the scene's hierarchy version `activeVersion` (never version 0).
    mutable bool activeInHierarchy = false;
    mutable std::uint64_t activeVersion = 0;
    bool keepAcrossLoads = false;
    bool destroying = false;
    GameObject* parent = nullptr;
    std::vector<GameObject*> children;
    std::vector<std::unique_ptr<Component>> components;

    static thread_local GameObject* constructing;
};

} // namespace Tovra::Engine
