/*
 * Builds a short-lived message card in code, animates it in and out, and removes it with its scene
 * object. Show drives it all: it finds a root, has Build create the overlay and card, starts the
 * entrance tweens and the delayed exit, and schedules the object's destruction. The two shared
 * elements link these steps, so the animations do nothing until Build has set them. Both
 * animations go through one helper that runs a fade and a scale as separate routines.
 */
#include "shell/SuccessPopup.h"

#include "store/TovraStoreUIController.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/async/NextFrame.h>
#include <tovra/engine/async/WaitForSeconds.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/Length.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/StyleKeywords.h>

#include <fmt/format.h>

#include <algorithm>

namespace Tovra::Samples {

namespace {

using Engine::Length;
using Engine::StyleProperty;
using Engine::VisualElement;

// With low below high the result lies in that range: 540 between 150 and 200 gives 200, and 90
// gives 150.
float Clamp(float value, float low, float high) { return value < low ? low : std::min(value, high); }

void SetAllSides(VisualElement& element, std::initializer_list<StyleProperty> sides, const Engine::StyleValue& value)
{
    for (StyleProperty side : sides) element.SetStyle(side, value);
}

// Normal white space lets a long text break into several lines inside the narrow card.
std::shared_ptr<Engine::Label> TextLabel(const std::string& text, float fontSize, Engine::Color color, float marginBottom)
{
    auto label = VisualElement::Create<Engine::Label>();
    label->SetText(text);
    label->SetStyle(StyleProperty::FontSize, Length::Px(fontSize));
    label->SetStyle(StyleProperty::TextColor, color);
    label->SetStyle(StyleProperty::TextAnchor, Engine::TextAnchor::MiddleCenter);
    label->SetStyle(StyleProperty::MarginBottom, Length::Px(marginBottom));
    label->SetStyle(StyleProperty::WhiteSpace, Engine::WhiteSpace::Normal);
    label->SetStyle(StyleProperty::FlexWrap, Engine::Wrap::Wrap);
    return label;
}

} // namespace

void SuccessPopup::SetRootElement(std::shared_ptr<VisualElement> root) { overrideRootElement = std::move(root); }

// Tries the sources from most to least specific. A document that exists but has no root yet does
// not end the search; it falls through to the next source. Null comes back only when every source
// fails.
std::shared_ptr<VisualElement> SuccessPopup::FindRoot()
{
    if (overrideRootElement) {
        Engine::Log::Info("[SuccessPopup] Using override root element");
        return overrideRootElement;
    }
    if (auto* own = GetGameObject().GetComponent<Engine::ScreenDocument>()) {
        Engine::Log::Info("[SuccessPopup] Found a screen document on the popup's own object");
        if (own->Root()) return own->Root();
    }
    if (auto* store = GetEngine().FindObjectOfType<TovraStoreUIController>()) {
        Engine::Log::Info("[SuccessPopup] Found TovraStoreUIController");
        if (auto* document = store->GetGameObject().GetComponent<Engine::ScreenDocument>()) {
            Engine::Log::Info("[SuccessPopup] Using the screen document of TovraStoreUIController");
            if (document->Root()) return document->Root();
        } else {
            Engine::Log::Warning("[SuccessPopup] TovraStoreUIController has no screen document on its object");
        }
    } else {
        Engine::Log::Error("[SuccessPopup] Could not find TovraStoreUIController in scene");
    }
    auto documents = GetEngine().FindObjectsOfType<Engine::ScreenDocument>();
    Engine::Log::Info(fmt::format("[SuccessPopup] Found {} screen documents in the scene", documents.size()));
    for (auto* document : documents) {
        // Documents without a root are passed over, so the first usable one wins, in the order the
        // engine lists them.
        if (!document->Root()) continue;
        Engine::Log::Info("[SuccessPopup] Using the screen document on '" + document->GetGameObject().Name() + "'");
        return document->Root();
    }
    Engine::Log::Error("[SuccessPopup] Could not find a root element for the popup: no screen document in the scene");
    return nullptr;
}

// The members hold only the newest overlay and card. A second call would replace them, and the
// exit and OnDestroy would no longer reach the first overlay, hence one call per popup.
void SuccessPopup::Show(const std::string& title, const std::string& message)
{
    if (auto root = FindRoot()) {
        Build(root, title, message);
        // Build leaves the card at full size and the overlay opaque; these are the values the
        // entrance tweens start from, so the popup begins small and invisible.
        popupCard->SetStyle(StyleProperty::Scale, Engine::Scale{0.8f, 0.8f});
        popupContainer->SetStyle(StyleProperty::Opacity, 0.0f);
        AnimatePopupIn();
        StartRoutine(CloseAfterDelay());
    }
    // Outside the branch on purpose: the object must also go away when no root was found and
    // nothing is on screen.
    GetEngine().Destroy(GetGameObject(), showDuration);
}

// Needs a non-null root. It sets popupContainer and popupCard, which Show uses straight
// afterwards.
void SuccessPopup::Build(const std::shared_ptr<VisualElement>& root, const std::string& title, const std::string& message)
{
    const Engine::Screen& screen = GetEngine().GetScreen();
    float width = static_cast<float>(screen.width);
    float height = static_cast<float>(screen.height);
    // Each size follows the screen only within narrow limits. A 360x640 screen gives a card 180
    // wide and at most 128 high, with the title raised from 10.8 to 14 and the message from 9 to
    // 11. A 1080x1920 screen hits every upper limit: 200, 180, 16 and 13.
    float cardWidth = Clamp(0.5f * width, 150, 200);
    float cardMaxHeight = Clamp(0.2f * height, 120, 180);
    float titleSize = Clamp(0.03f * width, 14, 16);
    float messageSize = Clamp(0.025f * width, 11, 13);

    auto overlay = VisualElement::Create();
    overlay->AddClass(POPUP_LAYER_CLASS);
    // Taken out of the normal layout and stretched over its parent, so adding it does not push the
    // screen's own elements aside.
    overlay->SetStyle(StyleProperty::Position, Engine::Position::Absolute);
    overlay->SetStyle(StyleProperty::Top, Length::Px(0));
    overlay->SetStyle(StyleProperty::Left, Length::Px(0));
    overlay->SetStyle(StyleProperty::Width, Length::Percent(100));
    overlay->SetStyle(StyleProperty::Height, Length::Percent(100));
    overlay->SetStyle(StyleProperty::BackgroundColor, Engine::Color{0, 0, 0, 0.75f});
    overlay->SetStyle(StyleProperty::AlignItems, Engine::Align::Center);
    overlay->SetStyle(StyleProperty::JustifyContent, Engine::Justify::Center);
    overlay->SetStyle(StyleProperty::FlexDirection, Engine::FlexDirection::Column);

    auto card = VisualElement::Create();
    card->SetStyle(StyleProperty::BackgroundColor, Engine::Color{0.26f, 0.26f, 0.29f, 0.95f});
    SetAllSides(*card,
                {StyleProperty::BorderTopLeftRadius, StyleProperty::BorderTopRightRadius, StyleProperty::BorderBottomRightRadius,
                 StyleProperty::BorderBottomLeftRadius},
                Length::Px(12));
    SetAllSides(
        *card,
        {StyleProperty::BorderTopWidth, StyleProperty::BorderRightWidth, StyleProperty::BorderBottomWidth, StyleProperty::BorderLeftWidth},
        3.0f);
    SetAllSides(
        *card,
        {StyleProperty::BorderTopColor, StyleProperty::BorderRightColor, StyleProperty::BorderBottomColor, StyleProperty::BorderLeftColor},
        Engine::Color{0.18f, 0.18f, 0.18f, 0.96f});
    card->SetStyle(StyleProperty::PaddingLeft, Length::Px(16));
    card->SetStyle(StyleProperty::PaddingRight, Length::Px(16));
    card->SetStyle(StyleProperty::PaddingTop, Length::Px(14));
    card->SetStyle(StyleProperty::PaddingBottom, Length::Px(14));
    card->SetStyle(StyleProperty::Width, Length::Px(cardWidth));
    card->SetStyle(StyleProperty::MaxHeight, Length::Px(cardMaxHeight));
    // Keeps the layout from squeezing the card below its set width or its content height when
    // space is short.
    card->SetStyle(StyleProperty::FlexShrink, 0.0f);

    auto titleLabel = TextLabel(title, titleSize, Engine::Color{1, 0.84f, 0, 1}, 8);
    titleLabel->SetStyle(StyleProperty::FontBold, true);
    card->Add(titleLabel);
    card->Add(TextLabel(message, messageSize, Engine::Color{1, 1, 1, 1}, 6));
    overlay->Add(card);
    root->Add(overlay);
    // Moved only after both Add calls, since the locals are empty from here on; the log line below
    // uses just the numbers.
    popupContainer = std::move(overlay);
    popupCard = std::move(card);
    Engine::Log::Info(
        fmt::format("Popup created with size: {}x{} on screen: {}x{}", cardWidth, cardMaxHeight, screen.width, screen.height));
}

void SuccessPopup::AnimatePopupIn() { AnimatePopup({0, 1}, {0.8f, 1}, 0.3f, false); }

void SuccessPopup::AnimatePopupOut() { AnimatePopup({1, 0}, {1, 0.8f}, 0.2f, true); }

// The overlay fades over 0.2 s while the card scales over cardDuration; the tweens hold weak
// references, so a popup torn down mid-way is left alone.
void SuccessPopup::AnimatePopup(std::pair<float, float> opacity, std::pair<float, float> scale, float cardDuration, bool detachWhenDone)
{
    // The public animation methods can be called before Show has built anything; then there is
    // nothing to animate.
    if (!popupContainer || !popupCard) return;
    std::weak_ptr<VisualElement> overlay = popupContainer;
    std::weak_ptr<VisualElement> card = popupCard;
    StartRoutine(AnimateFloat(
        opacity.first, opacity.second, 0.2f,
        [overlay](float value) {
            if (auto element = overlay.lock()) element->SetStyle(StyleProperty::Opacity, value);
        },
        nullptr));
    // Stays empty for the entrance, which AnimateFloat accepts. For the exit it hangs on the
    // card's tween, which lasts 0.2 s like the fade.
    std::function<void()> detach;
    if (detachWhenDone) {
        detach = [overlay] {
            // The parent check leaves an overlay alone that has already been taken out of the
            // tree.
            if (auto element = overlay.lock(); element && element->Parent()) element->RemoveFromHierarchy();
        };
    }
    StartRoutine(AnimateFloat(
        scale.first, scale.second, cardDuration,
        [card](float value) {
            if (auto element = card.lock()) element->SetStyle(StyleProperty::Scale, Engine::Scale{value, value});
        },
        std::move(detach)));
}

// The callbacks are taken by value because the routine goes on over many frames, long after
// AnimatePopup and its locals are gone.
Engine::Routine SuccessPopup::AnimateFloat(float from, float to, float duration, std::function<void(float)> onUpdate,
                                           std::function<void()> onComplete)
{
    float elapsed = 0;
    // A duration of zero or less skips the loop, so there is no division by zero and the target is
    // set at once.
    while (elapsed < duration) {
        // Time is added before the first update, so the first value handed out is already past
        // `from`; Show sets the starting look itself.
        elapsed += static_cast<float>(GetEngine().Time().deltaTime);
        float t = elapsed / duration;
        // Speeds up over the first half and slows down over the second: t = 0.25 gives 0.125, 0.5
        // gives 0.5 and 0.75 gives 0.875. From 0.8 to 1, t = 0.25 thus means a scale of 0.825.
        float eased = t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        eased = std::clamp(eased, 0.0f, 1.0f);
        if (onUpdate) onUpdate(from + eased * (to - from));
        co_await Engine::NextFrame();
    }
    // Whatever the frame rate, the tween ends on its target exactly.
    if (onUpdate) onUpdate(to);
    if (onComplete) onComplete();
}

Engine::Routine SuccessPopup::CloseAfterDelay()
{
    // With the default 3 s the exit starts at 2.5 s and takes about 0.2 s, which leaves some 0.3 s
    // before the object is destroyed. A life under 0.5 s gives a wait of zero, not a negative one.
    co_await Engine::WaitForSeconds(std::max(0.0f, showDuration - EXIT_LEAD_SECONDS));
    AnimatePopupOut();
}

void SuccessPopup::OnDestroy()
{
    // With the default life the exit has long detached the overlay; a life too short for the
    // exit to finish must still not leave a dimmed screen behind.
    if (popupContainer && popupContainer->Parent()) popupContainer->RemoveFromHierarchy();
}

} // namespace Tovra::Samples
