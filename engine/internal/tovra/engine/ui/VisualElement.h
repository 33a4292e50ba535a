#pragma once

#include <tovra/engine/core/Event.h>
#include <tovra/engine/scene/Lifeline.h>
#include <tovra/engine/ui/ClickEvent.h>
#include <tovra/engine/ui/ElementScheduler.h>
#include <tovra/engine/ui/Phase.h>
#include <tovra/engine/ui/PickingMode.h>
#include <tovra/engine/ui/StyleProperty.h>
#include <tovra/engine/ui/StyleValue.h>
#include <tovra/engine/ui/UiChange.h>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tovra::Engine {

class UiSystem;

/// A node of the retained UI tree.
///
/// Model: elements are held by std::shared_ptr. A parent owns its children; the root of a tree
/// is owned by whoever built it (a ScreenDocument for a screen), and a subtree taken out of the
/// tree is owned by whoever still holds a handle to it. A handle to a removed element stays a
/// working object: it simply has no parent, and its parent pointer is cleared when the old
/// parent is destroyed. Every element has a process-unique numeric id that never changes (the
/// preview and the input entry points name elements by it).
///
/// Looks are the style sheet's business; an element carries only its style classes and the
/// inline values set on it, which override the sheet and can be read back and cleared. While an
/// element belongs to a tree registered with the UiSystem, every change is written to the
/// system's change journal.
///
/// Clicks: DispatchClick runs trickle-down handlers from the root down to the target's parent,
/// then every handler of the target (registration order), then bubble-up handlers from the
/// parent up to the root. Main thread only.
class VisualElement : public std::enable_shared_from_this<VisualElement> {
public:
    VisualElement();
    virtual ~VisualElement();
    VisualElement(const VisualElement&) = delete;
    VisualElement& operator=(const VisualElement&) = delete;

    /// Creates an element of kind T (VisualElement or a subclass); the caller owns the handle.
    template <class T = VisualElement, class... Args> static std::shared_ptr<T> Create(Args&&... args)
    {
        static_assert(std::is_base_of_v<VisualElement, T>, "Create needs a VisualElement type");
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    /// The kind's name as the journal and layout files write it ("VisualElement", "Label", ...).
    virtual std::string_view KindName() const { return "VisualElement"; }
    /// The process-unique id (never reused, never 0).
    std::uint64_t Id() const { return id; }

    const std::string& Name() const { return name; }
    void SetName(std::string value);

    // --- style classes
    /// Adds a class (once); false when it was already there.
    bool AddClass(const std::string& className);
    /// Removes a class; false when it was not there.
    bool RemoveClass(std::string_view className);
    bool HasClass(std::string_view className) const;
    /// The classes in the order they were added.
    const std::vector<std::string>& Classes() const { return classes; }

    // --- inline style
    /// Sets an inline value; throws std::invalid_argument when the value's kind does not suit
    /// the property (a number for "display", say).
    void SetStyle(StyleProperty property, const StyleValue& value);
    /// Clears an inline value (the style sheet's value applies again); nothing when unset.
    void ClearStyle(StyleProperty property);
    /// The inline value, or null when none is set. Owned by the element; valid until the next change.
    const StyleValue* GetStyle(StyleProperty property) const;
    /// The inline value as T, when set and of that kind.
    template <class T> std::optional<T> GetStyleAs(StyleProperty property) const
    {
        const StyleValue* value = GetStyle(property);
        if (!value || !value->As<T>()) return std::nullopt;
        return *value->As<T>();
    }
    /// Every inline value set, in property order.
    const std::vector<std::pair<StyleProperty, StyleValue>>& InlineStyles() const { return inlineStyles; }

    // --- input state
    PickingMode GetPickingMode() const { return pickingMode; }
    void SetPickingMode(PickingMode mode);
    /// The element's own enabled flag.
    bool EnabledSelf() const { return enabledSelf; }
    /// Enabled itself and every ancestor enabled: what decides whether it gets clicks.
    bool EnabledInHierarchy() const;
    void SetEnabled(bool enabled);

    // --- children
    /// Appends a child; a child that has a parent is moved. Throws std::invalid_argument for a
    /// null child or one that would make a cycle (the element itself or an ancestor).
    void Add(std::shared_ptr<VisualElement> child);
    /// Inserts a child before position `index` (0..ChildCount); throws std::out_of_range beyond.
    void Insert(std::size_t index, std::shared_ptr<VisualElement> child);
    /// Removes a direct child; false when it is not one.
    bool Remove(const VisualElement& child);
    /// Removes every child.
    void Clear();
    /// Takes the element out of its parent; nothing when it has none.
    void RemoveFromHierarchy();
    /// The parent, or null. Not owned by the caller.
    VisualElement* Parent() const { return parent; }
    std::size_t ChildCount() const { return children.size(); }
    /// The child at `index`, or null when out of range; shares ownership.
    std::shared_ptr<VisualElement> ChildAt(std::size_t index) const;
    const std::vector<std::shared_ptr<VisualElement>>& Children() const { return children; }
    /// The position among the parent's children, or none without a parent.
    std::optional<std::size_t> IndexInParent() const;

    // --- lookup
    /// The first element of kind T named `elementName` (any name when empty), searching this
    /// element and then its descendants depth-first in document order; null when none.
    /// T = VisualElement matches every kind.
    template <class T = VisualElement> std::shared_ptr<T> Q(std::string_view elementName = {})
    {
        std::shared_ptr<T> found;
        Walk([&](VisualElement& element) {
            if (!elementName.empty() && element.name != elementName) return false;
            auto* typed = dynamic_cast<T*>(&element);
            if (!typed) return false;
            found = std::static_pointer_cast<T>(element.shared_from_this());
            return true;
        });
        return found;
    }

    // --- events
    /// Adds a click handler for one phase; returns the token for UnregisterClickCallback.
    EventToken RegisterClickCallback(std::function<void(ClickEvent&)> handler, Phase phase = Phase::BubbleUp);
    /// The same, bound to `owner` (a component or scene object): dropped, never run, once the
    /// owner is destroyed. Components register their handlers this way.
    EventToken RegisterClickCallback(const Object& owner, std::function<void(ClickEvent&)> handler, Phase phase = Phase::BubbleUp);
    /// Removes a click handler; false when the token is not registered here.
    bool UnregisterClickCallback(EventToken token);
    /// Sends a click to this element (or, for a picking-ignore element, to its nearest picking
    /// ancestor). False when nothing received it: no picking element, or it is disabled.
    bool DispatchClick();

    // --- scheduling and repaint
    /// The element's scheduler: Schedule().Execute(action).StartingIn(ms). Needs a current engine
    /// and an element held by shared_ptr.
    ElementScheduler Schedule();
    /// Runs `action` once, `milliseconds` from now, on the UI update.
    ScheduledItem ScheduleOnce(std::function<void()> action, long milliseconds);
    /// The same, bound to `owner` as well: dropped unrun once the owner or the element is gone.
    ScheduledItem ScheduleOnce(const Object& owner, std::function<void()> action, long milliseconds);
    /// Asks the renderer to redraw the element.
    void MarkDirtyRepaint();
    /// How many repaints were requested so far.
    std::uint64_t RepaintRequests() const { return repaintRequests; }

    /// The element as a journal "add" record body: id, kind, name, classes, inline style and the
    /// kind's own state (text, value); the caller adds parent and index.
    virtual void Describe(nlohmann::json& out) const;

protected:
    /// What the element does itself when a click reaches it (a button's press action, a toggle
    /// flipping), after its own click handlers.
    virtual void OnClickAtTarget() {}
    /// Writes a change to the journal when the element belongs to a registered tree.
    void Journal(UiChange change) const;
    bool Journaled() const { return system != nullptr; }

private:
    friend class UiSystem;

    struct ClickHandler {
        EventToken token;
        Phase phase;
        Lifeline owner;
        std::shared_ptr<std::function<void(ClickEvent&)>> handler;
    };

    /// Visits this element and its descendants in document order until `visit` returns true.
    bool Walk(const std::function<bool(VisualElement&)>& visit);
    void RunClickHandlers(ClickEvent& event, bool atTarget, Phase phase);
    EventToken AddClickHandler(Lifeline owner, std::function<void(ClickEvent&)> handler, Phase phase);
    void DetachChild(std::size_t index);
    void SetSystem(UiSystem* newSystem);

    std::uint64_t id;
    std::string name;
    std::vector<std::string> classes;
    std::vector<std::pair<StyleProperty, StyleValue>> inlineStyles;
    PickingMode pickingMode = PickingMode::Position;
    bool enabledSelf = true;
    VisualElement* parent = nullptr;
    std::vector<std::shared_ptr<VisualElement>> children;
    std::vector<ClickHandler> clickHandlers;
    EventToken lastToken = 0;
    std::uint64_t repaintRequests = 0;
    UiSystem* system = nullptr; ///< set while in a tree registered with the UiSystem
};

} // namespace Tovra::Engine
