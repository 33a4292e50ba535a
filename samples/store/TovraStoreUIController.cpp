/*
 * Builds the store screen at start-up and supplies the button, timing and callback helpers that
 * the buy flow relies on. One zero-based index ties the data together: storeItems, itemImages and
 * buyButtons are all read by it, while element names carry the index plus one. Start finds the
 * root first, then fills the catalogue, then draws the cards, because each step reads what the
 * earlier one left. A click passes its index to ProcessPurchase, and the loading state later finds
 * the price again through the button's name.
 */
#include "store/TovraStoreUIController.h"

#include "store/SimpleIAPManager.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/async/WaitForSeconds.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/storage/KeyValueStore.h>

#include <fmt/format.h>

#include <string>

namespace Tovra::Samples {

namespace {

constexpr const char* BUTTON_DISABLED = "button-disabled";
constexpr const char* BUTTON_LOADING = "button-loading";

// The action is taken by value so that the coroutine keeps its own copy during the wait; a
// reference would dangle once the caller had returned.
Engine::Routine RunAfter(std::function<void()> action, float delay)
{
    co_await Engine::WaitForSeconds(delay);
    if (action) action();
}

} // namespace

TovraStoreUIController::TovraStoreUIController() = default;

void TovraStoreUIController::Start()
{
    // May be null when no document is set; the card and channel button steps test for that before
    // searching it.
    root = storeUIDocument ? storeUIDocument->Root() : nullptr;
    // With nothing stored the default 1 applies, so the screen starts locked; a stored value other
    // than 1 means unlocked.
    isOrientationLocked = GetEngine().GetPreferences().GetInt(ORIENTATION_KEY, 1) == 1;
    ApplyOrientationSetting();
    InitializeIAP();
    SetupSettingsPopup();
    ValidateAndInitializeStoreItems();
    UpdateUIFromStoreItems();
    SetupChannelSelectionButton();
}

void TovraStoreUIController::InitializeIAP()
{
    if (SimpleIAPManager::Instance()) return;
    auto& object = GetEngine().CreateGameObject(SimpleIAPManager::OBJECT_NAME);
    object.AddComponent<SimpleIAPManager>();
    // Keeps the manager's object through scene changes, so a later store screen finds it through
    // Instance() and returns early above.
    GetEngine().KeepAcrossLoads(object);
}

void TovraStoreUIController::ValidateAndInitializeStoreItems()
{
    if (storeItems.empty()) InitializeDefaultStoreItems();
}

void TovraStoreUIController::InitializeDefaultStoreItems()
{
    // Values fill StoreItem by position: id, name, description, price, image. All are strings, so
    // reordering the struct's fields would mix them up without a compile error.
    storeItems.push_back({"fistful_of_potions", "Fistful of Potions", "A handful of powerful potions", "0.99", ""});
    storeItems.push_back({"barrel_of_potions", "Barrel of Potions", "A whole barrel of potions", "4.99", ""});
    storeItems.push_back({"battle_pass", "Battle Pass", "Premium battle pass with exclusive rewards", "9.99", ""});
    storeItems.push_back({"small_resource_shipment_1", "Resource Shipment", "Small shipment of valuable resources", "2.99", ""});
}

void TovraStoreUIController::UpdateUIFromStoreItems()
{
    std::shared_ptr<Engine::VisualElement> container = root ? root->Q(ITEMS_CONTAINER) : nullptr;
    if (!container) {
        Engine::Log::Error("Could not find 'items-container' in the UI document!");
        return;
    }
    container->Clear();
    // Emptied together with the container: otherwise a rebuild would append behind the old
    // buttons, and index 0 would still give one from a removed card.
    buyButtons.clear();
    for (std::size_t i = 0; i < storeItems.size(); ++i) {
        const StoreItem& item = storeItems[i];
        // Names count from one: index 2 becomes "item-3" and "buy-button-3", and
        // SetButtonLoadingState subtracts the one again.
        std::size_t n = i + 1;
        auto card = Engine::VisualElement::Create();
        card->SetName(fmt::format("item-{}", n));
        card->AddClass("store-item");
        auto name = Engine::VisualElement::Create<Engine::Label>();
        name->SetName(fmt::format("item-{}-name", n));
        name->AddClass("item-name");
        name->SetText(item.name);
        auto picture = Engine::VisualElement::Create();
        picture->SetName(fmt::format("item-{}-image", n));
        picture->AddClass("item-image");
        if (i < itemImages.size() && !itemImages[i].IsNone()) picture->SetStyle(Engine::StyleProperty::BackgroundImage, itemImages[i]);
        auto button = Engine::VisualElement::Create<Engine::Button>();
        button->SetName(fmt::format("buy-button-{}", n));
        button->AddClass("buy-button");
        button->SetText("$" + item.pricePerItem);
        // Captured by value, because the loop variable is gone by the time of a click.
        auto index = static_cast<std::int32_t>(i);
        button->SetClicked(*this, [this, index] { ProcessPurchase(index); });
        // One button is added per item in catalogue order, so buyButtons[i] sells storeItems[i];
        // changing the catalogue calls for a rebuild.
        buyButtons.push_back(button);
        card->Add(name);
        card->Add(picture);
        card->Add(button);
        container->Add(card);
    }
}

void TovraStoreUIController::SetButtonEnabled(Engine::Button& button, bool enabled)
{
    button.SetEnabled(enabled);
    if (enabled) button.RemoveClass(BUTTON_DISABLED);
    else button.AddClass(BUTTON_DISABLED);
}

void TovraStoreUIController::SetButtonLoadingState(Engine::Button& button, bool isLoading)
{
    if (isLoading) {
        button.AddClass(BUTTON_LOADING);
        button.SetText("...");
        return;
    }
    // The button's own name says which item it sells: "buy-button-3" is the third.
    const std::string& name = button.Name();
    // For "buy-button-3" the dashes are at 3 and 10, the piece after the second is "3", and the
    // index becomes 2.
    std::size_t first = name.find('-');
    std::size_t second = first == std::string::npos ? std::string::npos : name.find('-', first + 1);
    try {
        if (second == std::string::npos) throw std::invalid_argument("the button's name has no item number: " + name);
        // Without a third dash, find gives npos and the huge length is cut at the end of the
        // string.
        std::string piece = name.substr(second + 1, name.find('-', second + 1) - (second + 1));
        std::size_t used = 0;
        int number = 0;
        try {
            number = std::stoi(piece, &used);
        } catch (const std::exception&) {
            // Text that is no number, or one too large for int, joins the check below, where zero
            // used characters never match a non-empty piece.
            used = 0;
        }
        // stoi stops at the first non-digit: "3x" gives 3 with one character used out of two, and
        // is refused here.
        if (piece.empty() || used != piece.size()) throw std::invalid_argument("'" + piece + "' is not an item number");
        int index = number - 1;
        // The lower bound matters because a name ending in 0 gives index -1.
        if (index >= 0 && static_cast<std::size_t>(index) < storeItems.size()) {
            button.SetText("$" + storeItems[static_cast<std::size_t>(index)].pricePerItem);
        } else {
            Engine::Log::Error(
                fmt::format("[StoreUI] Invalid item index {} in SetButtonLoadingState. Store items count: {}", index, storeItems.size()));
            button.SetText("BUY");
        }
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string("[StoreUI] Exception in SetButtonLoadingState: ") + error.what());
        // Even with an unreadable name the button does not stay at "...".
        button.SetText("BUY");
    }
}

void TovraStoreUIController::Invoke(std::function<void()> action, float delay)
{
    // A routine of this object: destroying or deactivating it drops the pending action.
    StartRoutine(RunAfter(std::move(action), delay));
}

bool TovraStoreUIController::InCatalogue(std::int32_t index) const
{
    // With four items, 0 to 3 pass while -1 and 4 fail.
    return index >= 0 && static_cast<std::size_t>(index) < storeItems.size();
}

std::shared_ptr<Engine::Button> TovraStoreUIController::ButtonAt(std::int32_t index) const
{
    // Checked against the buttons, not the catalogue, since there are none when the container was
    // not found; callers must handle null.
    return index >= 0 && static_cast<std::size_t>(index) < buyButtons.size() ? buyButtons[static_cast<std::size_t>(index)] : nullptr;
}

// The card takes plain functions (it knows no owners), so its callbacks carry the weak reference.
std::function<void()> TovraStoreUIController::Bound(void (TovraStoreUIController::*method)())
{
    // The returned function captures this weak reference and the method pointer, not `this`,
    // because the card may call it after the controller is destroyed.
    Engine::WeakRef<TovraStoreUIController> self(this);
    return [self, method] {
        if (auto* controller = self.Get()) (controller->*method)();
    };
}

} // namespace Tovra::Samples
