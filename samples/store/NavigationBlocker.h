#pragma once

#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/ui/ScheduledItem.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/VisualElement.h>

#include <memory>
#include <optional>

namespace Tovra::Samples {

/// Keeps the player from operating the screen behind the pay card while a checkout runs.
///
/// Model: one blocker per engine, created on first use of Instance() on a scene object of its own
/// ("NavigationBlocker") that survives screen loads. At creation it binds to one element of a
/// screen's UI tree, named "navigation-blocker": an element the screen already holds is used as it
/// is; otherwise the blocker makes a plain element with the class "navigation-blocker" (the style
/// sheet lays it over the whole screen and keeps it hidden until an inline display is set),
/// appends it as the root's last child so it lies above everything, and swallows clicks on it.
/// BlockNavigation shows it (inline display flex plus the class "visible"); UnblockNavigation
/// takes "visible" away at once, so the sheet can fade it, and sets display none 200 ms later on
/// the element's own scheduler. A block within those 200 ms cancels the pending hide, so a checkout
/// that starts right after another ended is covered; at most one hide is pending. Without a UI
/// tree in the scene the blocker logs one error at creation and then does nothing. Main thread only.
class NavigationBlocker : public Engine::Component {
public:
    static constexpr const char* OBJECT_NAME = "NavigationBlocker";
    static constexpr const char* ELEMENT_NAME = "navigation-blocker";
    static constexpr const char* ELEMENT_CLASS = "navigation-blocker";
    static constexpr const char* VISIBLE_CLASS = "visible";
    static constexpr long HIDE_DELAY_MS = 200;

    NavigationBlocker();

    /// The blocker of the current engine, created (with its element) on first use. The engine owns
    /// it; throws std::logic_error when the thread has no engine.
    static NavigationBlocker& Instance();

    /// The screen whose tree the blocker covers (a scene setting); empty: the first screen document
    /// found in the scene when the blocker is created.
    Engine::WeakRef<Engine::ScreenDocument> uiDocument;

    /// Shows the blocker and cancels a pending hide; nothing without an element.
    void BlockNavigation();
    /// Hides the blocker (class at once, display 200 ms after the latest unblock); nothing
    /// without an element.
    void UnblockNavigation();

    /// The blocking element, or null when no UI tree was found. Shared with the tree it lies in.
    const std::shared_ptr<Engine::VisualElement>& Element() const { return navigationBlocker; }

protected:
    void Awake() override;

private:
    /// The instance living in `engine`, or null.
    static NavigationBlocker* InstanceIn(Engine::Engine& engine);
    void SetUpElement();

    std::shared_ptr<Engine::VisualElement> navigationBlocker;
    std::optional<Engine::ScheduledItem> pendingHide;

    static Engine::WeakRef<NavigationBlocker> instance;
};

} // namespace Tovra::Samples
