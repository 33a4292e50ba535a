/*
 * Implements the nodes of the UI tree: their hierarchy, inline state, click events and scheduled
 * work. Parents own children through shared_ptr, while children point back with a raw pointer that
 * is cleared on detaching. Setters ignore writes that change nothing and otherwise report to the
 * journal of the attached system, if there is one. Attaching or detaching always covers a whole
 * subtree. A click first travels from the root down to its target and then back up.
 */
#include <tovra/engine/ui/VisualElement.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/UiSystem.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>

namespace Tovra::Engine {

namespace {

// Ids start at 1, because the counter is incremented before use, which leaves 0 free to mean "no
// parent". The atomic keeps ids unique even if elements are created on several threads.
std::atomic<std::uint64_t> lastElementId{0};

UiChange Change(UiChangeOp op, std::uint64_t id)
{
    UiChange change;
    change.op = op;
    change.id = id;
    return change;
}

} // namespace

VisualElement::VisualElement()
    : id(++lastElementId)
{}

VisualElement::~VisualElement()
{
    // Children that outlive us (held elsewhere) become detached roots of their own.
    for (auto& child : children) child->parent = nullptr;
    // The system holds raw pointers to its elements and must drop this one before its memory goes.
    if (system) system->Forget(*this);
}

void VisualElement::Journal(UiChange change) const
{
    if (system) system->Record(std::move(change));
}

void VisualElement::SetName(std::string value)
{
    if (value == name) return;
    name = std::move(value);
    // An unattached element needs no record: once it is attached, its add record describes its
    // full state.
    if (!system) return;
    auto change = Change(UiChangeOp::Name, id);
    change.text = name;
    Journal(std::move(change));
}

bool VisualElement::AddClass(const std::string& className)
{
    // Duplicates are refused, which is why RemoveClass can stop after erasing one match.
    if (className.empty() || HasClass(className)) return false;
    classes.push_back(className);
    if (system) {
        auto change = Change(UiChangeOp::ClassAdded, id);
        change.text = className;
        Journal(std::move(change));
    }
    return true;
}

bool VisualElement::RemoveClass(std::string_view className)
{
    auto it = std::find(classes.begin(), classes.end(), className);
    if (it == classes.end()) return false;
    classes.erase(it);
    if (system) {
        auto change = Change(UiChangeOp::ClassRemoved, id);
        change.text = std::string(className);
        Journal(std::move(change));
    }
    return true;
}

bool VisualElement::HasClass(std::string_view className) const
{
    return std::find(classes.begin(), classes.end(), className) != classes.end();
}

// Keeps inlineStyles sorted by property with at most one entry each, which the binary search
// relies on. A value of the wrong kind throws before anything is changed. An equal value leaves no
// record, so setting the same style every frame costs no journal space.
void VisualElement::SetStyle(StyleProperty property, const StyleValue& value)
{
    if (!value.Fits(property))
        throw std::invalid_argument("Style value " + value.ToText() + " does not suit " + std::string(StylePropertyName(property)));
    auto it = std::lower_bound(inlineStyles.begin(), inlineStyles.end(), property,
                               [](const auto& entry, StyleProperty p) { return entry.first < p; });
    if (it != inlineStyles.end() && it->first == property) {
        if (it->second == value) return;
        it->second = value;
    } else {
        inlineStyles.insert(it, {property, value});
    }
    if (system) system->RecordStyle(id, property, &value);
}

void VisualElement::ClearStyle(StyleProperty property)
{
    auto it = std::find_if(inlineStyles.begin(), inlineStyles.end(), [&](const auto& e) { return e.first == property; });
    if (it == inlineStyles.end()) return;
    inlineStyles.erase(it);
    // The null pointer is recorded as a cleared property.
    if (system) system->RecordStyle(id, property, nullptr);
}

// Returns null when the property is not set inline. The pointer leads into inlineStyles, so a
// later SetStyle or ClearStyle may invalidate it.
const StyleValue* VisualElement::GetStyle(StyleProperty property) const
{
    for (auto& [p, value] : inlineStyles)
        if (p == property) return &value;
    return nullptr;
}

void VisualElement::SetPickingMode(PickingMode mode)
{
    if (mode == pickingMode) return;
    pickingMode = mode;
    if (!system) return;
    auto change = Change(UiChangeOp::Picking, id);
    // The flag is true for Position, and UiChange::ToJson turns it back into "position" or
    // "ignore".
    change.flag = mode == PickingMode::Position;
    Journal(std::move(change));
}

// An element counts as enabled only if it and all its ancestors are.
bool VisualElement::EnabledInHierarchy() const
{
    for (const VisualElement* e = this; e; e = e->parent)
        if (!e->enabledSelf) return false;
    return true;
}

// Changes and records only this element's own flag. Descendants keep theirs, so enabling a parent
// again brings back their earlier state.
void VisualElement::SetEnabled(bool enabled)
{
    if (enabled == enabledSelf) return;
    enabledSelf = enabled;
    if (!system) return;
    auto change = Change(UiChangeOp::Enabled, id);
    change.flag = enabled;
    Journal(std::move(change));
}

void VisualElement::Add(std::shared_ptr<VisualElement> child)
{
    // A child that is already here will be taken out first, so the end is one lower. Adding A to
    // [A, B, C] gives index 2, and the result is [B, C, A]. A null child is left for Insert to
    // reject.
    std::size_t end = children.size() - (child && child->parent == this ? 1 : 0);
    Insert(end, std::move(child));
}

// The index counts positions after the child has left its old place. All checks come before the
// first change, so an exception leaves both trees as they were.
void VisualElement::Insert(std::size_t index, std::shared_ptr<VisualElement> child)
{
    if (!child) throw std::invalid_argument("Cannot add a null element");
    // A cycle would make the walks up and down the tree endless.
    for (const VisualElement* e = this; e; e = e->parent)
        if (e == child.get()) throw std::invalid_argument("Cannot add an element to itself or to one of its descendants");
    std::size_t limit = children.size() - (child->parent == this ? 1 : 0);
    if (index > limit)
        throw std::out_of_range("Child index " + std::to_string(index) + " is past the end (" + std::to_string(limit) + " children)");
    // Moving an element within attached trees is journaled as a remove followed by adds. The
    // parameter keeps the child alive while no parent owns it.
    if (child->parent) child->parent->DetachChild(*child->IndexInParent());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->parent = this;
    if (system) {
        child->SetSystem(system);
        // One "add" record per element of the subtree, parents first.
        child->Walk([&](VisualElement& e) {
            UiChange change = Change(UiChangeOp::Add, e.id);
            e.Describe(change.element);
            change.element["parent"] = e.parent ? e.parent->id : 0;
            change.element["index"] = e.IndexInParent().value_or(0);
            Journal(std::move(change));
            // Returning false keeps the walk going through the rest of the subtree.
            return false;
        });
    }
}

// The index must be valid, as it is not checked here. A single remove record covers the child's
// subtree, while SetSystem(nullptr) makes the system forget each element in it.
void VisualElement::DetachChild(std::size_t index)
{
    auto child = children[index]; // keeps it alive until we are done
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    child->parent = nullptr;
    if (system) {
        Journal(Change(UiChangeOp::Remove, child->id));
        child->SetSystem(nullptr);
    }
}

bool VisualElement::Remove(const VisualElement& child)
{
    if (child.parent != this) return false;
    DetachChild(*child.IndexInParent());
    return true;
}

// Removes from the back, so no remaining child has to shift. Each direct child gets its own remove
// record.
void VisualElement::Clear()
{
    while (!children.empty()) DetachChild(children.size() - 1);
}

// The parent may hold the last reference, in which case this element is destroyed before the call
// returns. Nothing here may touch it afterwards.
void VisualElement::RemoveFromHierarchy()
{
    if (parent) parent->Remove(*this);
}

std::shared_ptr<VisualElement> VisualElement::ChildAt(std::size_t index) const
{
    return index < children.size() ? children[index] : nullptr;
}

// Empty for a root. Callers that dereference the result rely on the rule that an element with a
// parent is also in that parent's list.
std::optional<std::size_t> VisualElement::IndexInParent() const
{
    if (!parent) return std::nullopt;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this) return i;
    return std::nullopt;
}

// Visits an element before its children. The first visit that returns true ends the whole walk,
// and that result is passed up.
bool VisualElement::Walk(const std::function<bool(VisualElement&)>& visit)
{
    if (visit(*this)) return true;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i]->Walk(visit)) return true;
    return false;
}

void VisualElement::SetSystem(UiSystem* newSystem)
{
    Walk([&](VisualElement& e) {
        // The old system has to forget the element before the pointer is replaced, or its id map
        // and root list would keep a stale pointer.
        if (e.system && e.system != newSystem) e.system->Forget(e);
        e.system = newSystem;
        if (newSystem) newSystem->Attach(e);
        return false;
    });
}

EventToken VisualElement::RegisterClickCallback(std::function<void(ClickEvent&)> handler, Phase phase)
{
    return AddClickHandler(Lifeline{}, std::move(handler), phase);
}

EventToken VisualElement::RegisterClickCallback(const Object& owner, std::function<void(ClickEvent&)> handler, Phase phase)
{
    return AddClickHandler(Lifeline(owner), std::move(handler), phase);
}

// An empty handler is not stored and yields 0. Entries whose owner is gone are cleared here too,
// so the list does not keep growing on an element that is never clicked.
EventToken VisualElement::AddClickHandler(Lifeline owner, std::function<void(ClickEvent&)> handler, Phase phase)
{
    if (!handler) return 0;
    std::erase_if(clickHandlers, [](const ClickHandler& h) { return !h.owner.Holds(); });
    // The callable sits in a shared_ptr, so copying the list for a dispatch is cheap, and a
    // handler that unregisters itself stays alive while it runs.
    clickHandlers.push_back({++lastToken, phase, std::move(owner), std::make_shared<std::function<void(ClickEvent&)>>(std::move(handler))});
    return lastToken;
}

bool VisualElement::UnregisterClickCallback(EventToken token)
{
    auto before = clickHandlers.size();
    std::erase_if(clickHandlers, [token](const ClickHandler& h) { return h.token == token; });
    return clickHandlers.size() != before;
}

void VisualElement::RunClickHandlers(ClickEvent& event, bool atTarget, Phase phase)
{
    // Because of the copy, a handler added during this call waits for a later run, and one
    // unregistered during it may still be called.
    auto handlers = clickHandlers; // a handler may (un)register handlers
    event.current = this;
    bool ownerGone = false;
    for (auto& h : handlers) {
        // At the target the phase argument is ignored: handlers of both phases run in the order
        // they were registered. A stopped event does not skip the other handlers of the same
        // element; DispatchClick checks for it between elements.
        if (!atTarget && h.phase != phase) continue;
        // Checked per handler: an earlier one may have destroyed the owner of a later one.
        if (!h.owner.Holds()) {
            ownerGone = true;
            continue;
        }
        event.phase = h.phase;
        try {
            (*h.handler)(event);
        } catch (const std::exception& e) {
            Log::Error(std::string("[UI] Error in click handler: ") + e.what());
        } catch (...) {
            Log::Error("[UI] Error in click handler: unknown error");
        }
    }
    if (ownerGone) std::erase_if(clickHandlers, [](const ClickHandler& h) { return !h.owner.Holds(); });
}

// Returns whether the click found an enabled target, even if a handler stopped it on the way.
// Elements that ignore picking pass the click to their nearest ancestor that does not.
bool VisualElement::DispatchClick()
{
    VisualElement* target = this;
    while (target && target->pickingMode == PickingMode::Ignore) target = target->parent;
    if (!target || !target->EnabledInHierarchy()) return false;

    // The route is fixed before any handler runs; handlers that change the tree change it for
    // the next click. keepAlive holds every element of the route until the dispatch ends.
    std::vector<VisualElement*> ancestors;
    std::vector<std::shared_ptr<VisualElement>> keepAlive;
    // Collects ancestors from the target upwards. For root > panel > button the list is [panel,
    // root]: the way down reads it backwards, root then panel, and the way up reads it as it
    // stands.
    for (VisualElement* e = target; e; e = e->parent) {
        if (e != target) ancestors.push_back(e);
        if (auto shared = e->weak_from_this().lock()) keepAlive.push_back(std::move(shared));
    }
    ClickEvent event(*target);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        (*it)->RunClickHandlers(event, false, Phase::TrickleDown);
        // Stopping on the way down keeps the click from the target as well, including its press
        // action.
        if (event.stopped) return true;
    }
    target->RunClickHandlers(event, true, Phase::BubbleUp);
    // Runs even if a handler at the target stopped the event; stopping there only prevents the way
    // back up.
    try {
        target->OnClickAtTarget();
    } catch (const std::exception& e) {
        Log::Error(std::string("[UI] Error in press action: ") + e.what());
    }
    if (event.stopped) return true;
    for (VisualElement* e : ancestors) {
        e->RunClickHandlers(event, false, Phase::BubbleUp);
        if (event.stopped) break;
    }
    return true;
}

// Uses the engine's UI system rather than the attached one, so an element outside any registered
// tree can schedule work too. Only a weak reference is passed on, so pending work does not keep
// the element alive.
ElementScheduler VisualElement::Schedule() { return ElementScheduler(Engine::Require().GetUi(), weak_from_this()); }

ScheduledItem VisualElement::ScheduleOnce(std::function<void()> action, long milliseconds)
{
    auto item = Schedule().Execute(std::move(action));
    item.StartingIn(milliseconds);
    return item;
}

ScheduledItem VisualElement::ScheduleOnce(const Object& owner, std::function<void()> action, long milliseconds)
{
    auto item = Schedule().Execute(owner, std::move(action));
    item.StartingIn(milliseconds);
    return item;
}

void VisualElement::MarkDirtyRepaint()
{
    // Only counts the request, here and in the system; no journal record is made.
    ++repaintRequests;
    if (system) ++system->repaintRequests;
}

// Fills in the element's own part of an add record; Snapshot and Insert add the parent and index.
// "picking" is written only for Ignore, so a reader must take its absence as "position". "enabled"
// is the element's own flag, not the state inherited from its ancestors.
void VisualElement::Describe(nlohmann::json& out) const
{
    out["kind"] = KindName();
    out["name"] = name;
    out["classes"] = classes;
    auto style = nlohmann::json::object();
    for (auto& [p, value] : inlineStyles) style[std::string(StylePropertyName(p))] = value.ToJson();
    out["style"] = std::move(style);
    out["enabled"] = enabledSelf;
    if (pickingMode == PickingMode::Ignore) out["picking"] = "ignore";
}

} // namespace Tovra::Engine
