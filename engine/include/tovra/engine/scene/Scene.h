#pragma once

#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/scene/WeakRef.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Engine {

class Engine;
class Scheduler;
struct FrameTime;

/// The objects of one engine and the rules of their lives.
///
/// Every game object and component lives here, in creation order, which is also the order of
/// their callbacks and of the Find functions. Destruction is two-phase, as in Godot's scene
/// tree: Destroy runs OnDisable/OnDestroy and empties every weak reference at once, so from
/// that moment the object is absent to everyone (finds skip it, no callback reaches it, its
/// routines have ended); the memory is released at the end of the frame by Reap, so code that
/// still holds a raw pointer during the frame never touches freed memory, and no iteration
/// ever meets a half-destroyed object.
///
/// A "screen" is a named builder function. LoadScreen destroys every root object not marked
/// KeepAcrossLoads, then runs the builder.
class Scene {
public:
    Scene(Engine& engine, Scheduler& scheduler, const FrameTime& time);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// Creates an empty, active root object. The scene owns it.
    GameObject& Create(std::string name);
    /// The first live object with that name that is active in the hierarchy, or null.
    GameObject* Find(std::string_view name) const;
    /// The first live object with that name, active or not, or null.
    GameObject* FindIncludingInactive(std::string_view name) const;

    /// The first live component of type T on an object active in the hierarchy (or on any
    /// object with includeInactive), in creation order; null when there is none.
    template <class T> T* FindObjectOfType(bool includeInactive = false) const
    {
        for (auto* c : components)
            if (Visible(*c, includeInactive))
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    /// Every such component, in creation order.
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const
    {
        std::vector<T*> out;
        for (auto* c : components)
            if (Visible(*c, includeInactive))
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }

    /// Destroys an object with its children and components now (see the class comment).
    void Destroy(GameObject& object);
    /// Destroys one component now.
    void Destroy(Component& component);
    /// Destroys an object at the end of the first frame at least `seconds` from now.
    void Destroy(GameObject& object, double seconds);
    /// Keeps the object's root (and so the object) alive across LoadScreen.
    void KeepAcrossLoads(GameObject& object);

    /// Registers (or replaces) a screen builder.
    void RegisterScreen(std::string name, std::function<void(Engine&)> build);
    /// Destroys what is not kept and builds the named screen. Throws std::invalid_argument for
    /// a name never registered (and then destroys nothing).
    void LoadScreen(std::string_view name);
    const std::string& CurrentScreen() const { return currentScreen; }

    /// Queues a message for the next frame: `method` with `argument` to the components of the
    /// active object called `objectName` that registered that method.
    void SendMessage(std::string objectName, std::string method, std::string argument);

    // Frame steps, called by the engine in its documented order.
    void DeliverMessages();
    void RunStarts();
    void RunUpdates();
    void RunGUI();
    void DestroyDue();
    void Reap();
    /// Destroys and releases everything (engine shutdown).
    void DestroyAll();

    /// Live objects (destroyed ones excluded).
    std::size_t ObjectCount() const;
    /// Live components.
    std::size_t ComponentCount() const;
    /// Changes whenever an object's active flag, parent or life changes (what
    /// GameObject::ActiveInHierarchy keeps its answer against).
    std::uint64_t HierarchyVersion() const { return hierarchyVersion; }

private:
    friend class GameObject;
    friend class Component;

    static bool Visible(const Component& c, bool includeInactive);
    void HierarchyChanged() { ++hierarchyVersion; }
    void Attached(Component& component);
    void ActiveChanged(GameObject& object, bool nowActive);
    void EnabledChanged(Component& component);
    void Collect(GameObject& object, std::vector<GameObject*>& out) const;
    void Call(Component& component, void (Component::*callback)(), const char* what);
    void Disable(Component& component);
    void Retire(Component& component);
    void StopRoutines(GameObject& object);

    struct DelayedDestroy {
        std::int64_t dueTicks;
        WeakRef<GameObject> object;
    };
    struct Message {
        std::string object;
        std::string method;
        std::string argument;
    };

    Engine& engine;
    Scheduler& scheduler;
    const FrameTime& time;
    std::vector<std::unique_ptr<GameObject>> objects;
    std::vector<Component*> components;
    std::vector<Component*> pendingStart;
    std::vector<Component*> startBuffer;
    std::vector<DelayedDestroy> delayed;
    std::vector<Message> messages;
    std::vector<Message> messageBuffer;
    std::map<std::string, std::function<void(Engine&)>, std::less<>> screens;
    std::string currentScreen;
    bool anyDead = false;
    std::uint64_t hierarchyVersion = 1;
};

} // namespace Tovra::Engine
