// Paid orders are never lost: each checkout is in the journal before its card opens, open orders
// are verified again at start-up, when the store comes back and while the network fails, and a
// paid order is granted once.
#include "samples/store/StoreFixture.h"

#include "store/OrderJournal.h"
#include "store/StoreExample.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/sandbox/FaultPlan.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tovra::Engine;
using Tovra::Samples::OrderState;
using Tovra::Samples::StoreExample;

namespace {

using Outcomes = std::vector<std::pair<std::string, bool>>;

constexpr const char* ORDER_PATH = "/sdk/checkout_links/order/";

class StoreOrders : public Tovra::Testing::StoreFixture {
protected:
    /// The app as it starts: the store on its object, hosted by StoreExample, which opens it.
    void StartApp()
    {
        Restart(StoreSettings());
        CreateStore();
        auto& host = engine().CreateGameObject("StoreExample").AddComponent<StoreExample>();
        host.storeScreenObject = &store->GetGameObject();
        host.showStoreOnStart = true;
        Step();
    }
    /// Frames of `dt` seconds, each waiting for network activity, until `done` holds.
    bool PumpFrames(const std::function<bool()>& done, double dt)
    {
        clock().SetDelta(dt);
        return PumpFramesUntil(done);
    }
    /// Runs `frames` frames of `dt` seconds, letting the network answer between them.
    void PumpFor(int frames, double dt)
    {
        int left = frames;
        PumpFrames([&] { return left-- <= 0; }, dt);
    }
    std::size_t OrderCalls(const std::string& checkoutId) const
    {
        auto calls = sandbox.Calls();
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.path == ORDER_PATH + checkoutId; }));
    }
    OrderState StateOf(const std::string& checkoutId)
    {
        auto* entry = store->Orders().Find(checkoutId);
        return entry ? entry->state : OrderState::Open;
    }
    std::size_t VerifiedPopups() { return PopupTexts("SuccessPopup").size(); }
    static long Count(const LogCapture& log, const std::string& line)
    {
        const auto lines = log.Lines();
        return std::count(lines.begin(), lines.end(), line);
    }
};

TEST_F(StoreOrders, PaidThenKilledBeforeTheCardClosedIsGrantedOnceAtTheNextStart)
{
    StartApp();
    ASSERT_TRUE(BuyAndWaitForCard(1));
    const std::string id = store->currentCheckoutId;
    ASSERT_EQ(store->Orders().OpenCount(), 1u) << "written before the card opened";
    ASSERT_TRUE(sandbox.MarkPaid(id));

    // The app ends with the card up: nothing verified the order.
    LogCapture log;
    StartApp();
    ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    EXPECT_EQ(completed, (Outcomes{{"barrel_of_potions", true}}));
    auto popups = PopupTexts("SuccessPopup");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, "Purchase Successful");
    EXPECT_TRUE(popups[0].second.starts_with("Your purchase of Barrel of Potions has been completed successfully!\nAmount: 4.99 USD"))
        << popups[0].second;
    EXPECT_EQ(StateOf(id), OrderState::Paid);
    EXPECT_EQ(Count(log, "[StoreExample] Granted: Barrel of Potions"), 1);

    // Later starts ask nothing and grant nothing.
    sandbox.ClearCalls();
    log.Clear();
    StartApp();
    PumpFor(30, 1.0);
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(OrderCalls(id), 0u);
    EXPECT_FALSE(log.Contains("Granted"));
}

TEST_F(StoreOrders, TheSameOrderVerifiedTwiceIsOneEventAndOneGrant)
{
    StartApp();
    LogCapture log;
    ASSERT_TRUE(BuyAndWaitForCard(2));
    ASSERT_TRUE(sandbox.MarkPaid(store->currentCheckoutId));
    Report("OnAndroidDialogDismissed");
    ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    // The card closes a second time: the verification runs again, with its popup, and nothing more.
    store->OnBrowserClosed();
    ASSERT_TRUE(PumpFramesUntil([&] { return VerifiedPopups() == 2; }));
    PumpFor(10, 1.0);
    EXPECT_EQ(completed, (Outcomes{{"battle_pass", true}}));
    EXPECT_EQ(Count(log, "[StoreExample] Granted: Battle Pass"), 1);
    EXPECT_EQ(BuyButton(2).Text(), "$9.99");
}

TEST_F(StoreOrders, PaidWhileTheNetworkIsDownIsGrantedWhenItReturnsAndTriesBackOff)
{
    CreateStore();
    ASSERT_TRUE(BuyAndWaitForCard(1));
    const std::string id = store->currentCheckoutId;
    ASSERT_TRUE(sandbox.MarkPaid(id));
    Tovra::Sandbox::FaultPlan offline;
    offline.dropConnection = true;
    sandbox.SetFault(ORDER_PATH + id, offline);
    LogCapture log;
    Report("OnAndroidDialogDismissed");
    ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    EXPECT_EQ(completed, (Outcomes{{"barrel_of_potions", false}})) << "the card's own verification failed, as ever";

    // A minute offline: tried again after 2, 4, 8 and 16 seconds, not every frame.
    PumpFor(120, 0.5);
    const auto lines = log.Lines(LogLevel::Warning);
    const auto tries = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with("[Tovra] Order " + id + " could not be verified (status 0: ");
    });
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(StateOf(id), OrderState::Open);

    sandbox.ClearFaults();
    ASSERT_TRUE(PumpFrames([&] { return completed.size() == 2; }, 1.0));
    EXPECT_EQ(completed, (Outcomes{{"barrel_of_potions", false}, {"barrel_of_potions", true}}));
    EXPECT_EQ(StateOf(id), OrderState::Paid);
    EXPECT_EQ(VerifiedPopups(), 1u);
}

TEST_F(StoreOrders, AStoreClosedWhileTheCardIsUpVerifiesWhenOpenedAgain)
{
    CreateStore();
    GameObject& screen = store->GetGameObject();
    ASSERT_TRUE(BuyAndWaitForCard(2));
    const std::string first = store->currentCheckoutId;
    ASSERT_TRUE(sandbox.MarkPaid(first));
    LogCapture log;
    screen.SetActive(false);
    Report("OnAndroidDialogDismissed");
    EXPECT_TRUE(BuyButton(2).EnabledSelf()) << "closing the card gives the button back at once";
    EXPECT_EQ(BuyButton(2).Text(), "...");
    PumpFor(30, 1.0);
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(OrderCalls(first), 0u) << "a closed store sends nothing";
    EXPECT_TRUE(log.Lines(LogLevel::Error).empty()) << log.Lines(LogLevel::Error).front();

    screen.SetActive(true);
    ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    EXPECT_EQ(completed, (Outcomes{{"battle_pass", true}}));
    EXPECT_EQ(BuyButton(2).Text(), "$9.99");
    EXPECT_EQ(OrderCalls(first), 1u) << "the card's verification alone: the journal waits for it";

    // Closed again while that verification is in flight: it is stopped, and taken up on return.
    completed.clear();
    ASSERT_TRUE(BuyAndWaitForCard(0));
    const std::string second = store->currentCheckoutId;
    ASSERT_TRUE(sandbox.MarkPaid(second));
    Tovra::Sandbox::FaultPlan slow;
    slow.delay = std::chrono::milliseconds(300);
    slow.times = 1;
    sandbox.SetFault(ORDER_PATH + second, slow);
    sandbox.ClearCalls();
    Report("OnAndroidDialogDismissed");
    ASSERT_TRUE(sandbox.WaitForArrivals(1, std::chrono::seconds(5)));
    screen.SetActive(false);
    PumpFor(30, 1.0);
    EXPECT_TRUE(completed.empty());
    screen.SetActive(true);
    ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    PumpFor(10, 1.0);
    EXPECT_EQ(completed, (Outcomes{{"fistful_of_potions", true}}));
    EXPECT_EQ(BuyButton(0).Text(), "$0.99");
}

TEST_F(StoreOrders, AnUnpaidOrderStaysOpenForTheCheckoutsLifetimeThenIsJudgedNotPaid)
{
    CreateStore();
    // Two checkouts closed unpaid: one is paid later (in a browser view, say), one never.
    ASSERT_TRUE(BuyAndWaitForCard(0));
    const std::string abandoned = store->currentCheckoutId;
    Report("OnAndroidDialogDismissed");
    ASSERT_TRUE(PumpFramesUntil([&] { return completed.size() == 1; }));
    ASSERT_TRUE(BuyAndWaitForCard(3));
    const std::string late = store->currentCheckoutId;
    Report("OnAndroidDialogDismissed");
    ASSERT_TRUE(PumpFramesUntil([&] { return completed.size() == 2; }));
    EXPECT_EQ(completed, (Outcomes{{"fistful_of_potions", false}, {"small_resource_shipment_1", false}}));
    EXPECT_EQ(store->Orders().OpenCount(), 2u) << "a 404 from a checkout just closed is not yet paid, not never paid";

    ASSERT_TRUE(sandbox.MarkPaid(late));
    ASSERT_TRUE(PumpFrames([&] { return completed.size() == 3; }, 5.0));
    EXPECT_EQ(completed.back(), (std::pair<std::string, bool>{"small_resource_shipment_1", true}));
    EXPECT_EQ(VerifiedPopups(), 1u);

    // A minute short of a day the abandoned one is still open, however often it was asked.
    wallClock().AdvanceSeconds(24 * 3600 - 60);
    PumpFor(200, 10.0);
    EXPECT_EQ(StateOf(abandoned), OrderState::Open);
    EXPECT_GT(OrderCalls(abandoned), 3u);
    wallClock().AdvanceSeconds(120);
    ASSERT_TRUE(PumpFrames([&] { return StateOf(abandoned) == OrderState::NotPaid; }, 10.0));
    EXPECT_EQ(store->Orders().OpenCount(), 0u);
    EXPECT_EQ(completed.size(), 3u) << "nothing granted for it";

    // A later start does not ask about judged orders again.
    sandbox.ClearCalls();
    RestartStore();
    PumpFor(30, 1.0);
    EXPECT_EQ(OrderCalls(abandoned), 0u);
    EXPECT_EQ(OrderCalls(late), 0u);
    EXPECT_TRUE(completed.empty());
}

} // namespace
