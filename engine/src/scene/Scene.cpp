/*
 * Owns the game objects and runs their components' callbacks, from attachment through the frame
 * steps to destruction. Attached queues a component for RunStarts, and RunUpdates and RunGUI skip
 * it until it has started. The flags awoken, callbacksOn, started and destroying keep callbacks
 * from repeating or coming unpaired. Destruction has two stages: Destroy runs the last callbacks
 * and marks things dead, while Reap frees them later, so pointers held during a callback stay
 * usable. Reap must therefore run outside callbacks and outside loops over these lists.
 */
#include <tovra/engine/scene/Scene.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/async/Scheduler.h>
#include <tovra/engine/core/FrameTime.h>
#include <tovra/engine/core/Log.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <typeinfo>

namespace Tovra::Engine {

Scene::Scene(Engine& engine, Scheduler& scheduler, const FrameTime& time)
    : engine(engine)
    , scheduler(scheduler)
    , time(time)
{}

Scene::~Scene() { DestroyAll(); }

GameObject& Scene::Create(std::string name)
{
    objects.push_back(std::unique_ptr<GameObject>(new GameObject(engine, std::move(name))));
    return *objects.back();
}

GameObject* Scene::Find(std::string_view name) const
{
    for (auto& o : objects)
        if (!o->IsDestroyed() && o->Name() == name && o->ActiveInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Scene::FindIncludingInactive(std::string_view name) const
{
    for (auto& o : objects)
        if (!o->IsDestroyed() && o->Name() == name) return o.get();
    return nullptr;
}

bool Scene::Visible(const Component& c, bool includeInactive)
{
    if (c.IsDestroyed()) return false;
    return includeInactive || c.GetGameObject().ActiveInHierarchy();
}

// An exception ends here as a log line, so one failing component does not stop the others. Callers
// set their flag before the call, which means a callback that threw is not tried again.
void Scene::Call(Component& component, void (Component::*callback)(), const char* what)
{
    try {
        (component.*callback)();
    } catch (const std::exception& e) {
        Log::Error(std::string("Error in ") + what + " of " + typeid(component).name() + " on '" + component.Name() + "': " + e.what());
    } catch (...) {
        Log::Error(std::string("Error in ") + what + " of " + typeid(component).name() + " on '" + component.Name() + "'");
    }
}

// ---- lifecycle -----------------------------------------------------------------------------

void Scene::Attached(Component& component)
{
    components.push_back(&component);
    pendingStart.push_back(&component);
    if (!component.GetGameObject().ActiveInHierarchy()) return; // Awake waits for activation
    component.awoken = true;
    Call(component, &Component::Awake, "Awake");
    // Awake may itself have toggled enabled. Since awoken is already true, switching off and on
    // again inside Awake runs OnEnable through EnabledChanged, and callbacksOn then stops a second
    // call here.
    if (component.IsActiveAndEnabled() && !component.callbacksOn) {
        component.callbacksOn = true;
        Call(component, &Component::OnEnable, "OnEnable");
    }
}

void Scene::Collect(GameObject& object, std::vector<GameObject*>& out) const
{
    // A parent is listed before its children: A with child B and grandchild C gives A, B, C.
    // Destroy relies on this when it walks the list backwards.
    out.push_back(&object);
    for (auto* child : object.children)
        if (!child->IsDestroyed()) Collect(*child, out);
}

void Scene::Disable(Component& component)
{
    if (!component.callbacksOn) return;
    component.callbacksOn = false;
    Call(component, &Component::OnDisable, "OnDisable");
}

void Scene::ActiveChanged(GameObject& object, bool nowActive)
{
    // The subtree is copied before callbacks can reparent or create objects, and each entry is
    // checked again at its turn: when a parent is switched on, a child whose own activeSelf is
    // false is skipped.
    std::vector<GameObject*> affected;
    Collect(object, affected);
    for (auto* o : affected) {
        // Only objects whose own flags let them follow the change.
        if (o->IsDestroyed() || o->ActiveInHierarchy() != nowActive) continue;
        if (!nowActive) {
            StopRoutines(*o);
            for (auto& c : o->components)
                if (!c->IsDestroyed()) Disable(*c);
            continue;
        }
        // Awake and OnEnable may add components to this object, which can move the vector's
        // storage; an index stays valid where an iterator would not.
        for (std::size_t i = 0; i < o->components.size(); ++i) {
            Component& c = *o->components[i];
            if (c.IsDestroyed()) continue;
            if (!c.awoken) {
                c.awoken = true;
                Call(c, &Component::Awake, "Awake");
            }
            if (c.IsActiveAndEnabled() && !c.callbacksOn) {
                c.callbacksOn = true;
                Call(c, &Component::OnEnable, "OnEnable");
            }
        }
    }
}

void Scene::EnabledChanged(Component& component)
{
    if (!component.awoken || !component.GetGameObject().ActiveInHierarchy()) return;
    if (component.enabled && !component.callbacksOn) {
        component.callbacksOn = true;
        Call(component, &Component::OnEnable, "OnEnable");
    } else if (!component.enabled) {
        Disable(component);
    }
}

void Scene::StopRoutines(GameObject& object)
{
    for (auto& c : object.components) scheduler.StopAll(c->routines);
}

void Scene::Retire(Component& component)
{
    if (component.destroying) return;
    // Set before the callbacks, so an OnDisable or OnDestroy that destroys its own component
    // returns at once instead of recursing. IsDestroyed turns true only after they have run.
    component.destroying = true;
    Disable(component);
    scheduler.StopAll(component.routines);
    if (component.awoken) Call(component, &Component::OnDestroy, "OnDestroy");
    // Again: its last callbacks may have started one, and nothing may resume on it from now on.
    scheduler.StopAll(component.routines);
    component.MarkDestroyed();
    anyDead = true;
}

void Scene::Destroy(GameObject& object)
{
    if (object.IsDestroyed() || object.destroying) return;
    std::vector<GameObject*> doomed;
    Collect(object, doomed);
    // The whole subtree is flagged before the first callback, so SetParent refuses any of it as a
    // new parent while the callbacks run.
    for (auto* o : doomed) o->destroying = true;
    // Children go first, so a parent's OnDestroy still finds nothing half gone beneath it.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        GameObject& o = **it;
        StopRoutines(o);
        for (std::size_t i = 0; i < o.components.size(); ++i) Retire(*o.components[i]);
    }
    for (auto* o : doomed) o->MarkDestroyed();
    // ActiveInHierarchy caches its answer by version and depends on IsDestroyed, so the marks need
    // a new version to be seen.
    HierarchyChanged();
    anyDead = true;
}

void Scene::Destroy(Component& component)
{
    if (component.IsDestroyed()) return;
    Retire(component);
}

void Scene::Destroy(GameObject& object, double seconds)
{
    if (object.IsDestroyed()) return;
    // A negative delay counts as zero, and even zero waits for the next DestroyDue. The weak
    // reference lets the object die earlier by other means.
    delayed.push_back({time.timeTicks + FrameTime::SecondsToTicks(std::max(0.0, seconds)), WeakRef<GameObject>(object)});
}

void Scene::KeepAcrossLoads(GameObject& object)
{
    GameObject* root = &object;
    while (root->parent) root = root->parent;
    root->keepAcrossLoads = true;
}

void Scene::RegisterScreen(std::string name, std::function<void(Engine&)> build) { screens[std::move(name)] = std::move(build); }

void Scene::LoadScreen(std::string_view name)
{
    auto it = screens.find(name);
    // Thrown before anything is destroyed, so an unknown name leaves the present screen intact.
    if (it == screens.end()) throw std::invalid_argument("Unknown screen '" + std::string(name) + "'");
    // Gathered first, since OnDestroy may create objects and so change the list being walked.
    std::vector<GameObject*> roots;
    for (auto& o : objects)
        if (!o->IsDestroyed() && !o->parent && !o->keepAcrossLoads) roots.push_back(o.get());
    for (auto* root : roots) Destroy(*root);
    currentScreen = it->first;
    auto build = it->second; // the builder may register screens
    build(engine);
}

// ---- messages ------------------------------------------------------------------------------

void Scene::SendMessage(std::string objectName, std::string method, std::string argument)
{
    messages.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

void Scene::DeliverMessages()
{
    if (messages.empty()) return;
    // Messages sent by a handler land in the emptied queue and wait for the next delivery, so a
    // handler that messages itself cannot keep this loop going.
    messageBuffer.swap(messages);
    for (auto& m : messageBuffer) {
        GameObject* target = Find(m.object);
        bool delivered = false;
        if (target) {
            for (std::size_t i = 0; i < target->components.size(); ++i) {
                Component& c = *target->components[i];
                if (c.IsDestroyed()) continue;
                auto h = c.messageHandlers.find(m.method);
                if (h == c.messageHandlers.end()) continue;
                // Set before the handler runs, so one that throws is logged as an error but not
                // also as having no receiver.
                delivered = true;
                try {
                    auto handler = h->second; // the handler may re-register itself
                    handler(m.argument);
                } catch (const std::exception& e) {
                    Log::Error("Error handling message '" + m.method + "' on '" + m.object + "': " + e.what());
                }
            }
        }
        // The argument is not logged: it comes from outside and may carry anything.
        if (!delivered) Log::Warning("Message '" + m.method + "' for '" + m.object + "' found no receiver");
    }
    messageBuffer.clear();
}

// ---- frame steps ---------------------------------------------------------------------------

void Scene::RunStarts()
{
    if (pendingStart.empty()) return;
    // A component attached by some Start, or put back below as inactive, goes into pendingStart
    // and is looked at on the next run, not in this loop.
    startBuffer.swap(pendingStart);
    for (auto* c : startBuffer) {
        if (c->IsDestroyed() || c->started) continue;
        if (!c->IsActiveAndEnabled()) {
            pendingStart.push_back(c); // starts once it is active and enabled
            continue;
        }
        c->started = true;
        Call(*c, &Component::Start, "Start");
    }
    startBuffer.clear();
}

void Scene::RunUpdates()
{
    // Components attached by an Update are left for a later pass. The index survives the vector
    // growing, and entries are removed only in Reap and DestroyAll.
    const std::size_t count = components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = components[i];
        if (c->started && c->IsActiveAndEnabled()) Call(*c, &Component::Update, "Update");
    }
}

void Scene::RunGUI()
{
    const std::size_t count = components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = components[i];
        if (c->started && c->IsActiveAndEnabled()) Call(*c, &Component::OnGUI, "OnGUI");
    }
}

void Scene::DestroyDue()
{
    if (delayed.empty()) return;
    // Destroy runs callbacks that may add delayed entries, which must not happen while erase_if
    // moves through that list. An object listed twice is still destroyed once.
    std::vector<GameObject*> due;
    std::erase_if(delayed, [&](DelayedDestroy& d) {
        GameObject* o = d.object.Get();
        if (!o) return true;
        if (time.timeTicks < d.dueTicks) return false;
        due.push_back(o);
        return true;
    });
    for (auto* o : due) Destroy(*o);
}

void Scene::Reap()
{
    // Routine frames go before the objects they belong to: their locals may still point at them.
    scheduler.Collect();
    if (!anyDead) return;
    anyDead = false;
    // The raw pointers go first: once the owning unique_ptrs below are erased, IsDestroyed here
    // would read freed memory.
    std::erase_if(components, [](Component* c) { return c->IsDestroyed(); });
    std::erase_if(pendingStart, [](Component* c) { return c->IsDestroyed(); });
    for (auto& o : objects) {
        if (o->IsDestroyed()) continue;
        std::erase_if(o->children, [](GameObject* c) { return c->IsDestroyed(); });
        std::erase_if(o->components, [](const std::unique_ptr<Component>& c) { return c->IsDestroyed(); });
    }
    std::erase_if(objects, [](const std::unique_ptr<GameObject>& o) { return o->IsDestroyed(); });
}

void Scene::DestroyAll()
{
    // Destroying may create objects (an OnDestroy spawning something): repeat until empty.
    for (int round = 0; round < 16 && !objects.empty(); ++round) {
        std::vector<GameObject*> roots;
        for (auto& o : objects)
            if (!o->IsDestroyed() && !o->parent) roots.push_back(o.get());
        for (auto* root : roots) Destroy(*root);
        for (auto& o : objects)
            if (!o->IsDestroyed()) Destroy(*o);
        Reap();
    }
    // Anything still here after 16 rounds, as when each OnDestroy spawns another object, is freed
    // without its callbacks.
    components.clear();
    pendingStart.clear();
    objects.clear();
}

std::size_t Scene::ObjectCount() const
{
    return static_cast<std::size_t>(std::count_if(objects.begin(), objects.end(), [](auto& o) { return !o->IsDestroyed(); }));
}

std::size_t Scene::ComponentCount() const
{
    return static_cast<std::size_t>(std::count_if(components.begin(), components.end(), [](auto* c) { return !c->IsDestroyed(); }));
}

} // namespace Tovra::Engine
