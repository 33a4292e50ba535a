// The native purchase channel on the platform's purchase service (the engine's stand-in).
#include "support/EngineFixture.h"

#include "store/SimpleIAPManager.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/purchasing/PurchasingService.h>
#include <tovra/engine/scene/GameObject.h>

#include <gtest/gtest.h>

using namespace Tovra::Engine;
using Tovra::Samples::SimpleIAPManager;

namespace {

// Both purchase events are written into one list of strings, so a test can compare their order as
// well as their contents.
class SimpleIAP : public Tovra::Testing::EngineFixture {
protected:
    // The handlers are attached before the first frame. Initialization needs frames to finish, so
    // no outcome can be missed between adding the component and subscribing.
    SimpleIAPManager& Create()
    {
        auto& manager = engine().CreateGameObject("SimpleIAPManager").AddComponent<SimpleIAPManager>();
        manager.OnPurchaseSuccess.Subscribe([this](const std::string& id) { outcomes.push_back("success " + id); });
        manager.OnPurchaseFailure.Subscribe(
            [this](const std::string& id, const std::string& error) { outcomes.push_back("failure " + id + ": " + error); });
        return manager;
    }
    // Offers the four products the manager asks for. It has to run before the frames in which the
    // manager initializes; without it initialization fails with NoProductsAvailable.
    void Stock()
    {
        for (const char* id : {"fistful_of_potions", "barrel_of_potions", "battle_pass", "small_resource_shipment_1"})
            engine().GetPurchasing().SetStoreProduct(id, "$1.99");
    }
    std::vector<std::string> outcomes;
};

TEST_F(SimpleIAP, PurchasesAndTheirFailures)
{
    Stock();
    // Replaces the entry made by Stock: the product is still known and priced, but cannot be
    // bought. That separates "not available for purchase" from "not found".
    engine().GetPurchasing().SetStoreProduct("battle_pass", "$9.99", false);
    auto& manager = Create();
    EXPECT_EQ(manager.GetPrice("battle_pass"), std::nullopt) << "nothing before initialization";
    Step(2);
    EXPECT_TRUE(manager.IsReady());
    EXPECT_EQ(manager.GetPrice("battle_pass"), "$9.99");
    EXPECT_EQ(manager.GetPrice("gem"), std::nullopt);

    LogCapture log;
    // Three requests in a row without a frame between them; the two refusals come first in the
    // list and do not hold up the purchase that follows.
    manager.BuyProduct("gem");
    manager.BuyProduct("battle_pass");
    manager.BuyProduct("barrel_of_potions");
    Step(3);
    // Applies to the next purchase, so it is set after the frames that complete barrel_of_potions
    // and before the new request. The failure names no product, which is why the event reports the
    // id "unknown" and not fistful_of_potions.
    engine().GetPurchasing().SetNextPurchaseOutcome(PurchaseOutcome::FailWithoutProduct(PurchaseFailureReason::UserCancelled));
    manager.BuyProduct("fistful_of_potions");
    Step(3);
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"failure gem: Product not found", "failure battle_pass: Product not available for purchase",
                                        "success barrel_of_potions", "failure unknown: UserCancelled"}));
    EXPECT_TRUE(log.Contains("[SimpleIAP] Cannot purchase gem: Product not found"));
    EXPECT_TRUE(log.Contains("[SimpleIAP] ❌ Purchase failed: unknown - UserCancelled"));
}

TEST_F(SimpleIAP, AFailedInitializationIsLoggedAndLeavesItNotReady)
{
    LogCapture log;
    auto& manager = Create(); // the store knows none of the products
    Step(2);
    auto errors = log.Lines(LogLevel::Error);
    // One failure gives three lines, the last of which lists the bundle ID and the requested
    // products, the two things to compare with the store's setup.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[0].starts_with("[SimpleIAP] ❌ Initialization failed: NoProductsAvailable - ")) << errors[0];
    EXPECT_TRUE(errors[1].starts_with("[SimpleIAP] Initialization failed: NoProductsAvailable: ")) << errors[1];
    EXPECT_EQ(errors[2],
              "[SimpleIAP] Bundle ID: " + engine().GetDevice().applicationIdentifier
                  + " | Products: fistful_of_potions, barrel_of_potions, battle_pass, small_resource_shipment_1");
    LogCapture later;
    manager.BuyProduct("battle_pass");
    // No frame runs between the call and this check: a manager that is not ready refuses during
    // BuyProduct itself and still raises the failure event, so a caller waiting for an outcome
    // gets one.
    EXPECT_EQ(outcomes, std::vector<std::string>{"failure battle_pass: IAP not ready"});
    EXPECT_EQ(later.Lines(LogLevel::Warning), std::vector<std::string>{"[SimpleIAP] IAP not ready: initialized=False, controller=False"});
    EXPECT_EQ(later.Lines(LogLevel::Error), std::vector<std::string>{"[SimpleIAP] IAP not ready for purchases"});
}

TEST_F(SimpleIAP, OnlyOneManagerLives)
{
    Stock();
    auto& first = Create();
    EXPECT_EQ(SimpleIAPManager::Instance(), &first);
    EXPECT_TRUE(first.GetGameObject().KeptAcrossLoads());
    // The newcomer destroys its own game object while it is being added, whatever that object is
    // called.
    auto& second = engine().CreateGameObject("Another").AddComponent<SimpleIAPManager>();
    EXPECT_TRUE(second.GetGameObject().IsDestroyed());
    EXPECT_EQ(SimpleIAPManager::Instance(), &first);
    Step(2);
    // The end of the duplicate must not disturb the survivor: Instance still points to the first
    // manager, and its initialization still completes.
    EXPECT_TRUE(first.IsReady());
}

} // namespace
