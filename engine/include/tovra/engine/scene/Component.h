#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/RoutineHandle.h>
#include <tovra/engine/detail/async/RoutineList.h>
#include <tovra/engine/scene/Object.h>

#include <functional>
#include <map>
#include <string>

namespace Tovra::Engine {

class GameObject;

/// A behaviour attached to a scene object. Subclasses override the engine callbacks they need.
///
/// Lifecycle, as the engine drives it:
/// - Awake: when the component is added, if its object is active in the hierarchy; otherwise
///   when the object first becomes active. Runs once.
/// - OnEnable / OnDisable: whenever the component becomes active-and-enabled or stops being so.
/// - Start: once, before the component's first Update, at the start of the next frame.
/// - Update: every frame while active and enabled. OnGUI: every GUI pass, same condition.
/// - OnDestroy: once, when the component or its object is destroyed (only if Awake ran).
/// Components are created only by GameObject::AddComponent, which owns them; the constructor
/// gives the settings their defaults, as scene set-up does.
class Component : public Object {
public:
    ~Component() override;

    /// The object this component is attached to.
    GameObject& GetGameObject() const { return *gameObject; }
    /// The object's name (a shortcut used by log lines).
    const std::string& Name() const;

    bool Enabled() const { return enabled; }
    /// Enables or disables Update and OnGUI (routines keep running, as in the usual engines).
    void SetEnabled(bool value);
    /// Enabled, not destroyed, and on an object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    /// Starts a frame-stepped routine owned by this component's object: it runs at once up to
    /// its first wait. On an inactive or destroyed object nothing runs and an error is logged.
    RoutineHandle StartRoutine(Routine routine);
    /// Ends one routine started here.
    void StopRoutine(const RoutineHandle& handle);
    /// Ends every routine this component started.
    void StopAllRoutines();

protected:
    Component();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    /// Receives messages sent to this object by name (Engine::SendMessage) for `method`.
    void RegisterMessage(std::string method, std::function<void(const std::string&)> handler);

private:
    friend class Scene;
    friend class GameObject;

    GameObject* gameObject;
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool callbacksOn = false; ///< OnEnable ran without a matching OnDisable
    bool destroying = false;
    std::map<std::string, std::function<void(const std::string&)>, std::less<>> messageHandlers;
    RoutineList routines; ///< what it started, until stopped or collected (an object's routines are its components')
};

} // namespace Tovra::Engine
