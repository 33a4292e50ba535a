// The desktop's in-app store stand-in as the demo sets it up for the sample's native channel.
#include "platform/DesktopStore.h"
#include "support/EngineFixture.h"

#include "store/SimpleIAPManager.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/purchasing/PurchasingService.h>
#include <tovra/engine/scene/GameObject.h>

#include <gtest/gtest.h>

using namespace Tovra::Engine;
using Tovra::Samples::SimpleIAPManager;

namespace {

class DesktopStoreTest : public Tovra::Testing::EngineFixture {};

TEST_F(DesktopStoreTest, SellsTheFourProductsOrIsAbsentWhenTheSettingsSaySo)
{
    // Configured before the manager is added, so that the store's setup is in place when the
    // manager starts up in the steps below.
    Tovra::Host::DesktopStore::Configure(engine().GetPurchasing(), engine().GetSettings());
    auto& manager = engine().CreateGameObject("SimpleIAPManager").AddComponent<SimpleIAPManager>();
    Step(2);
    EXPECT_TRUE(manager.IsReady());
    EXPECT_EQ(manager.GetPrice("battle_pass"), "$9.99");
    EXPECT_EQ(manager.GetPrice("small_resource_shipment_1"), "$2.99");

    Settings off;
    off.Set("purchasing.available", "false");
    // The store is configured again after the restart, this time from the settings that switch
    // purchasing off. The first manager is not used past this point.
    Restart(off);
    Tovra::Host::DesktopStore::Configure(engine().GetPurchasing(), engine().GetSettings());
    // Capturing starts before the manager is created, so a failure logged at any point of its
    // start-up is caught.
    LogCapture log;
    auto& absent = engine().CreateGameObject("SimpleIAPManager").AddComponent<SimpleIAPManager>();
    Step(2);
    EXPECT_FALSE(absent.IsReady());
    EXPECT_TRUE(log.Contains("[SimpleIAP] ❌ Initialization failed: PurchasingUnavailable"));
}

} // namespace
