#include <tovra/engine/scene/GameObject.h>

#include <tovra/engine/Engine.h>

#include <algorithm>
#include <stdexcept>

namespace Tovra::Engine {

thread_local GameObject* GameObject::constructing = nullptr;

GameObject::GameObject(Engine& engine, std::string name)
    : Object(engine)
    , name(std::move(name))
{}

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const
{
    // Asked for every component at least twice a frame, and a walk to the root each time makes
    // depth cost: the answer holds until anything in the scene changes a flag, a parent or a life.
    const std::uint64_t version = GetEngine().GetScene().HierarchyVersion();
    if (activeVersion != version) {
        activeInHierarchy = activeSelf && !IsDestroyed() && (!parent || parent->ActiveInHierarchy());
        activeVersion = version;
    }
    return activeInHierarchy;
}

void GameObject::SetActive(bool active)
{
    if (activeSelf == active || IsDestroyed()) return;
    bool was = ActiveInHierarchy();
    activeSelf = active;
    GetEngine().GetScene().HierarchyChanged();
    bool now = ActiveInHierarchy();
    if (was != now) GetEngine().GetScene().ActiveChanged(*this, now);
}

void GameObject::SetParent(GameObject* newParent)
{
    if (newParent == parent) return;
    if (newParent) {
        if (&newParent->GetEngine() != &GetEngine()) throw std::invalid_argument("A parent must belong to the same engine");
        // One being destroyed neither: a child it took on now would outlive it, pointing at freed memory.
        if (newParent->IsDestroyed() || newParent->destroying) throw std::invalid_argument("A destroyed object cannot be a parent");
        for (GameObject* o = newParent; o; o = o->parent)
            if (o == this) throw std::invalid_argument("An object cannot become a child of its own descendant");
    }
    bool was = ActiveInHierarchy();
    if (parent) std::erase(parent->children, this);
    parent = newParent;
    if (parent) parent->children.push_back(this);
    GetEngine().GetScene().HierarchyChanged();
    bool now = ActiveInHierarchy();
    if (was != now) GetEngine().GetScene().ActiveChanged(*this, now);
}

std::vector<GameObject*> GameObject::Children() const
{
    std::vector<GameObject*> out;
    for (auto* c : children)
        if (!c->IsDestroyed()) out.push_back(c);
    return out;
}

GameObject* GameObject::FindChild(std::string_view childName) const
{
    for (auto* c : children)
        if (!c->IsDestroyed() && c->name == childName) return c;
    return nullptr;
}

bool GameObject::KeptAcrossLoads() const
{
    const GameObject* root = this;
    while (root->parent) root = root->parent;
    return root->keepAcrossLoads;
}

void GameObject::RefuseIfDestroyed() const
{
    if (IsDestroyed() || destroying) throw std::logic_error("Cannot add a component to the destroyed object '" + name + "'");
}

void GameObject::Attach(std::unique_ptr<Component> component)
{
    Component& ref = *component;
    components.push_back(std::move(component));
    GetEngine().GetScene().Attached(ref);
}

} // namespace Tovra::Engine
