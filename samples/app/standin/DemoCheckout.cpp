/*
 * Update drives this component: it retries Wire until the document has a tree, and both the keys
 * and the button end in OpenCheckout, which starts the coroutine CreateAndOpen. That routine
 * awaits the link, then hands its URL either to the engine's opener or to the payment card, whose
 * callbacks report the outcome later. Status texts go through ShowStatus to a label that the
 * element tree owns and this class holds weakly. The creating flag covers the making of the link,
 * not the time the card is open.
 */
#include "app/standin/DemoCheckout.h"

#include "app/standin/DemoItem.h"
#include "TovraPayCard.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/scene/WeakRef.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>

namespace Tovra::Samples::StandIn {

using namespace Tovra::Engine;
using Core::TovraCheckout;
using TovraPopup::TovraPayCard;

namespace {

void Style(VisualElement& element, std::initializer_list<std::pair<StyleProperty, const char*>> values)
{
    for (auto& [property, text] : values) element.SetStyle(property, StyleValue::Parse(property, text));
}

} // namespace

void DemoCheckout::Update()
{
    if (!wired) Wire();
    // The keys are polled even before the strip exists; ShowStatus then finds an empty weak
    // pointer and writes nothing.
    if (GetEngine().GetKeyboard().GetKeyDown(Key::P)) OpenCheckout();
    if (GetEngine().GetKeyboard().GetKeyDown(Key::W)) OpenCheckout(true);
}

void DemoCheckout::Wire()
{
    auto* document = GetGameObject().GetComponent<ScreenDocument>();
    if (!document || !document->Root()) return;
    // Set only once a tree exists, so the early return above lets Update try again next frame, and
    // from here on no second strip is built.
    wired = true;
    auto& root = document->Root();

    // A strip of our own over whatever screen is loaded, so it fits any layout: low on the
    // screen, clear of the header and just above where a tab bar sits. Sizes are the style
    // sheet's logical pixels.
    auto strip = VisualElement::Create<VisualElement>();
    strip->SetName("demo-checkout-strip");
    Style(*strip, {{StyleProperty::Position, "absolute"},
                   {StyleProperty::Top, "85%"},
                   {StyleProperty::Left, "12px"},
                   {StyleProperty::FlexDirection, "row"},
                   {StyleProperty::AlignItems, "center"}});
    auto button = VisualElement::Create<Button>();
    button->SetName(BUTTON_NAME);
    button->SetText("Buy (P)");
    Style(*button, {{StyleProperty::FontSize, "15px"},
                    {StyleProperty::PaddingTop, "6px"},
                    {StyleProperty::PaddingBottom, "6px"},
                    {StyleProperty::PaddingLeft, "12px"},
                    {StyleProperty::PaddingRight, "12px"},
                    {StyleProperty::BackgroundColor, "#2d6cdf"},
                    {StyleProperty::TextColor, "#ffffff"}});
    auto label = VisualElement::Create<Label>();
    label->SetName(STATUS_NAME);
    label->SetText("Card idle");
    Style(*label, {{StyleProperty::FontSize, "13px"}, {StyleProperty::MarginLeft, "10px"}, {StyleProperty::TextColor, "#ffd700"}});
    status = label;

    button->RegisterClickCallback(*this, [this](ClickEvent&) { OpenCheckout(); });
    strip->Add(button);
    strip->Add(label);
    root->Add(strip);
}

void DemoCheckout::OpenCheckout(bool inBrowser)
{
    if (creating) return;
    // Raised before the routine starts, so a press during the link call returns above instead of
    // creating a second link.
    creating = true;
    StartRoutine(CreateAndOpen(inBrowser));
}

Routine DemoCheckout::CreateAndOpen(bool inBrowser)
{
    TovraCheckout::CheckoutItemData item = DemoItem();
    ShowStatus("Creating checkout...", nullptr);
    std::string url;
    try {
        auto link = co_await TovraCheckout::CreateCheckoutLink("player-42", "player42@example.com", "demo-shop", item, apiKey);
        // A missing URL becomes an empty string, the same value a caught error leaves behind, so
        // the one check below ends the routine in both cases.
        url = link.first.value_or("");
    } catch (const std::exception& e) {
        Log::Error(std::string("[Demo] checkout link failed: ") + e.what());
        ShowStatus("Checkout failed", DECLINED_CLASS);
    }
    // Reached after a created link and after a caught std::exception alike; if it stood inside the
    // try block, one failed call would block later checkouts.
    creating = false;
    if (url.empty()) co_return;
    if (inBrowser) {
        Log::Info("[Demo] opening the checkout in the system browser");
        try {
            GetEngine().OpenUrl(url);
            ShowStatus("Browser open", nullptr);
        } catch (const UrlOpenError& e) {
            Log::Error(std::string("[Demo] ") + e.what());
            ShowStatus("No browser", DECLINED_CLASS);
        }
        co_return;
    }

    // The component may be gone by the time the card calls back. Get then gives null: the outcome
    // is still logged, but no label is touched.
    WeakRef<DemoCheckout> self(this);
    Log::Info("[Demo] opening the checkout in the card");
    // Written before OpenURL, so a callback that runs at once cannot have its outcome overwritten
    // by this text.
    ShowStatus("Card open", nullptr);
    TovraPayCard::Instance().OpenURL(
        url,
        [self] {
            Log::Info("[Demo] card closed");
            if (auto* checkout = self.Get()) checkout->ShowStatus("Card closed", nullptr);
        },
        [self] {
            Log::Info("[Demo] payment success");
            if (auto* checkout = self.Get()) checkout->ShowStatus("Payment success", PAID_CLASS);
        },
        [self] {
            Log::Info("[Demo] payment failure");
            if (auto* checkout = self.Get()) checkout->ShowStatus("Payment failure", DECLINED_CLASS);
        });
}

void DemoCheckout::ShowStatus(const std::string& text, const char* statusClass)
{
    auto label = status.lock();
    if (!label) return;
    label->SetText(text);
    // Both outcome classes go first, so of the two the label carries at most the one passed in; a
    // null statusClass leaves neither.
    label->RemoveClass(PAID_CLASS);
    label->RemoveClass(DECLINED_CLASS);
    if (statusClass) label->AddClass(statusClass);
}

} // namespace Tovra::Samples::StandIn
