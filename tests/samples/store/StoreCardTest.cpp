// What the store tells the card, with the host's plugin stand-in bound: the browser view, and the
// buy button while the card closes.
#include "samples/store/StoreFixture.h"

#include "platform/PayCardPlugin.h"

#include <tovra/sandbox/FaultPlan.h>

#include <gtest/gtest.h>

using namespace Tovra::Engine;

namespace {

class StoreCard : public Tovra::Testing::StoreFixture {
protected:
    /// Buys catalogue item `index` and waits until the plugin was asked to open the page.
    bool BuyAndWaitForPlugin(Tovra::Host::PayCardPlugin& plugin, int index)
    {
        const std::size_t before = plugin.Calls().opens.size();
        BuyButton(index).DispatchClick();
        return PumpFramesUntil([&] { return plugin.Calls().opens.size() > before; });
    }
};

TEST_F(StoreCard, TheSettingsSwitchAndTheRemoteFlagEachTurnTheBrowserViewOn)
{
    struct Case {
        bool browserViewSwitch;
        bool remoteFlag;
        bool browserView;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("switch ") + (c.browserViewSwitch ? "on" : "off") + ", flag " + (c.remoteFlag ? "on" : "off"));
        sandbox.SetFlag("force_chromecustomtab", c.remoteFlag);
        Restart(StoreSettings());
        Tovra::Host::PayCardPlugin plugin(engine());
        CreateStore([&](auto& controller) { controller.useSafariWebView = c.browserViewSwitch; });
        ASSERT_TRUE(BuyAndWaitForPlugin(plugin, 1));
        EXPECT_EQ(plugin.Calls().opens.back().forceSwitch, c.browserView);
        EXPECT_EQ(plugin.Card().forceSwitch, c.browserView);
        // A second checkout is told the same.
        Report("OnAndroidDialogDismissed");
        ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
        ASSERT_TRUE(BuyAndWaitForPlugin(plugin, 2));
        EXPECT_EQ(plugin.Calls().opens.back().forceSwitch, c.browserView);
        Report("OnAndroidDialogDismissed");
        ASSERT_TRUE(PumpFramesUntil([&] { return completed.size() == 2; }));
    }
}

TEST_F(StoreCard, ClosingTheCardGivesTheButtonBackAtOnceAndItsPriceWhenVerified)
{
    Tovra::Host::PayCardPlugin plugin(engine());
    CreateStore();
    ASSERT_TRUE(BuyAndWaitForPlugin(plugin, 1));
    Button& button = BuyButton(1);
    ASSERT_FALSE(button.EnabledSelf());
    // The verification is slow to answer, so the frames right after the close are seen.
    Tovra::Sandbox::FaultPlan slow;
    slow.delay = std::chrono::milliseconds(300);
    sandbox.SetFault("/sdk/checkout_links/order/" + store->currentCheckoutId, slow);
    Report("OnAndroidDialogDismissed");
    EXPECT_TRUE(button.EnabledSelf());
    EXPECT_FALSE(button.HasClass("button-disabled"));
    EXPECT_EQ(button.Text(), "...") << "the price comes back when the verification ends";
    ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    EXPECT_EQ(button.Text(), "$4.99");
    EXPECT_TRUE(button.EnabledSelf());
}

} // namespace
