/*
 * Ties a component to its engine and owning object, then passes enable changes on to the scene and
 * routines to the scheduler. The owner comes from GameObject's thread-local constructing pointer,
 * which must be set before a constructor runs. Message handlers are only stored here; the scene
 * looks them up when it delivers messages.
 */
#include <tovra/engine/scene/Component.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>

#include <stdexcept>

namespace Tovra::Engine {

namespace {

Engine& EngineOfConstructing()
{
    auto* object = GameObject::Constructing();
    if (!object) throw std::logic_error("Components are created with GameObject::AddComponent");
    return object->GetEngine();
}

} // namespace

Component::Component()
    : Object(EngineOfConstructing())
    , gameObject(GameObject::Constructing())
{}

Component::~Component() = default;

const std::string& Component::Name() const { return gameObject->Name(); }

void Component::SetEnabled(bool value)
{
    if (enabled == value || IsDestroyed()) return;
    enabled = value;
    GetEngine().GetScene().EnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled && !IsDestroyed() && gameObject->ActiveInHierarchy(); }

RoutineHandle Component::StartRoutine(Routine routine)
{
    // Only the object's activity counts, so a disabled component can still start routines.
    if (IsDestroyed() || !gameObject->ActiveInHierarchy()) {
        Log::Error("Routine not started: the object '" + gameObject->Name() + "' is inactive or destroyed");
        return {};
    }
    return GetEngine().GetScheduler().Start(std::move(routine), routines);
}

void Component::StopRoutine(const RoutineHandle& handle) { GetEngine().GetScheduler().Stop(handle); }

void Component::StopAllRoutines() { GetEngine().GetScheduler().StopAll(routines); }

void Component::RegisterMessage(std::string method, std::function<void(const std::string&)> handler)
{
    // A second registration under the same name replaces the first handler.
    messageHandlers[std::move(method)] = std::move(handler);
}

} // namespace Tovra::Engine
