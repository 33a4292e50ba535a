#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/ui/VisualElement.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Tovra::Samples {

/// A message card that reports an outcome over the store screen and goes away by itself.
///
/// Model: the caller adds this component to a fresh scene object, may hand it the screen's root
/// (SetRootElement), then calls Show once. Show finds a root (the override, else a screen
/// document on the popup's own object, else the store controller's, else the first screen
/// document with a root), builds a dimming overlay with a card, a title and a message in code
/// (inline values only, sized from the screen), fades the overlay and scales the card in, starts
/// the exit 0.5 s before the end of `showDuration` (which detaches the overlay when it ends), and
/// schedules its own object's destruction `showDuration` seconds after Show. The tweens are
/// routines of the popup's object, so destroying it ends them. It takes no input. Main thread only.
class SuccessPopup : public Engine::Component {
public:
    static constexpr float EXIT_LEAD_SECONDS = 0.5f;
    /// The style class of the app's overlays that tell an outcome (this popup, the store's
    /// confetti): a host whose card is drawn over the screens draws these above it.
    static constexpr const char* POPUP_LAYER_CLASS = "popup-layer";

    SuccessPopup() = default;

    /// The full-screen dimming overlay made by Show; shared with the tree it is in.
    std::shared_ptr<Engine::VisualElement> popupContainer;
    /// The card inside the overlay, made by Show.
    std::shared_ptr<Engine::VisualElement> popupCard;
    /// How long the popup lives, in seconds.
    float showDuration = 3.0f;
    /// The root to place the popup under; none: Show searches for one.
    std::shared_ptr<Engine::VisualElement> overrideRootElement;

    /// Places the popup under `root` instead of searching for a root.
    void SetRootElement(std::shared_ptr<Engine::VisualElement> root);
    /// Builds and shows the popup with the texts as given, and schedules the object's destruction
    /// (also when no root can be found, when nothing is shown).
    virtual void Show(const std::string& title, const std::string& message);

    /// Fades the overlay in (0.2 s) and scales the card from 0.8 to 1 (0.3 s).
    void AnimatePopupIn();
    /// Fades the overlay out and scales the card back to 0.8 (0.2 s each), then detaches the overlay.
    void AnimatePopupOut();
    /// A frame-stepped ease-in-out tween from `from` to `to` over `duration` seconds; the last
    /// value handed to onUpdate is exactly `to`, then onComplete runs. Either may be empty.
    Engine::Routine AnimateFloat(float from, float to, float duration, std::function<void(float)> onUpdate,
                                 std::function<void()> onComplete);
    /// Waits showDuration - 0.5 s, then starts the exit.
    Engine::Routine CloseAfterDelay();

protected:
    void OnDestroy() override;

private:
    void AnimatePopup(std::pair<float, float> opacity, std::pair<float, float> scale, float cardDuration, bool detachWhenDone);
    std::shared_ptr<Engine::VisualElement> FindRoot();
    void Build(const std::shared_ptr<Engine::VisualElement>& root, const std::string& title, const std::string& message);
};

} // namespace Tovra::Samples
