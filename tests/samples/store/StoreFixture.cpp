/*
 * Puts a store controller under test and gives tests the means to drive it and read it back. The
 * constructor starts an engine but builds no store, so `store` stays null until CreateStore or
 * RestartStore has run, and the buy-button helpers dereference it. Clicks go in through the
 * buttons and card reports through engine messages; results come back through `completed`, the
 * browser's URL list and the popups found in the scene.
 */
#include "samples/store/StoreFixture.h"

#include "shell/ScreenFiles.h"
#include "shell/SuccessPopup.h"

#include <tovra/engine/purchasing/PurchasingService.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>

namespace Tovra::Testing {

// The sandbox base is constructed before this body runs, so its address and keys are available to
// the settings.
StoreFixture::StoreFixture() { Restart(StoreSettings()); }

Engine::Settings StoreFixture::StoreSettings() const
{
    Engine::Settings settings;
    settings.Set("api.root_url", sandbox.BaseUrl());
    settings.Set("api.root_url_test", sandbox.BaseUrl());
    settings.Set("sdk.demo_avatar_url", "https://cdn.example/avatar.png");
    settings.Set("flagsmith.host", sandbox.BaseUrl());
    settings.Set("flagsmith.api_key", sandbox.FlagsmithKey());
    settings.Set("store.channel_selection_host", sandbox.BaseUrl());
    return settings;
}

void StoreFixture::RestartStore()
{
    Restart(StoreSettings());
    CreateStore();
}

Samples::TovraStoreUIController& StoreFixture::CreateStore(const std::function<void(Samples::TovraStoreUIController&)>& configure)
{
    // The native store knows the four products, as the desktop host sets it up.
    for (const char* id : {"fistful_of_potions", "barrel_of_potions", "battle_pass", "small_resource_shipment_1"})
        engine().GetPurchasing().SetStoreProduct(id, "$0.99");
    auto& object = engine().CreateGameObject("StoreScreen");
    auto& document = object.AddComponent<Engine::ScreenDocument>();
    document.Load(Samples::ScreenFiles::MainLayout().string());
    auto& controller = object.AddComponent<Samples::TovraStoreUIController>();
    controller.storeUIDocument = &document;
    controller.apiKey = sandbox.ApiKey();
    if (configure) configure(controller);
    // Cleared and subscribed before the first frame, so outcomes raised during Start are recorded
    // and none remain from an earlier store.
    completed.clear();
    controller.OnPurchaseCompleted.Subscribe([this](const std::string& id, bool success) { completed.emplace_back(id, success); });
    store = &controller;
    Step(); // Start
    return controller;
}

void StoreFixture::Report(const std::string& method, const std::string& argument)
{
    engine().SendMessage("TovraPayCard", method, argument);
    Step(2);
}

// A negative index becomes a very large size_t, so at() throws for it just as for one past the
// end.
Engine::Button& StoreFixture::BuyButton(int index) { return *store->buyButtons.at(static_cast<std::size_t>(index)); }

bool StoreFixture::BuyAndWaitForCard(int index)
{
    // Counted before the click, so pages opened by earlier purchases do not satisfy the wait.
    std::size_t before = browser().Urls().size();
    BuyButton(index).DispatchClick();
    return PumpFramesUntil([&] { return browser().Urls().size() > before; });
}

std::vector<std::pair<std::string, std::string>> StoreFixture::PopupTexts(const std::string& objectName)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (auto* popup : engine().FindObjectsOfType<Samples::SuccessPopup>()) {
        // A popup whose card was not built has no texts to read, so it is left out. The title must
        // be the card's first child and the message its second; a child that is not a Label gives
        // the fallback text.
        if (popup->GetGameObject().Name() != objectName || !popup->popupCard) continue;
        auto title = std::dynamic_pointer_cast<Engine::Label>(popup->popupCard->ChildAt(0));
        auto message = std::dynamic_pointer_cast<Engine::Label>(popup->popupCard->ChildAt(1));
        texts.emplace_back(title ? title->Text() : "", message ? message->Text() : "");
    }
    return texts;
}

} // namespace Tovra::Testing
