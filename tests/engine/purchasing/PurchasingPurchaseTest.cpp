/*
 * Checks how purchases started through the store's controller come back to the listener that owns
 * the store. The tests start purchases, run frames with Step, and compare a journal in which
 * listener callbacks and hook entries stand in the order they ran. Results and refusals reach the
 * journal during a Step, so each check of them follows one. What the store answers is scripted
 * beforehand through its next outcome, its availability, or the answer the manager gives in
 * ProcessPurchase.
 */
#include "PurchasingFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/purchasing/Product.h>
#include <tovra/engine/purchasing/StoreController.h>

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using Tovra::Testing::PurchaseManager;
using Tovra::Testing::PurchasingFixture;

namespace {

class PurchasingPurchase : public PurchasingFixture {
protected:
    StoreController& controller() { return store().Controller(); }
    Product* product(const char* id) { return controller().Products().WithId(id); }
};

} // namespace

TEST_F(PurchasingPurchase, SuccessArrivesAsProcessPurchaseInTheNextInputStep)
{
    auto& manager = ReadyManager();
    // The hook writes to the same journal as the listener, so its place after ProcessPurchase
    // shows that results are delivered ahead of the Input hooks of that frame.
    engine().AddFrameHook(FrameHook::Input, [this] { journal.push_back("input hook"); });

    manager.controller->InitiatePurchase(product("gems"));
    EXPECT_THAT(journal, SizeIs(0)) << "never inside InitiatePurchase";
    Step();
    EXPECT_THAT(journal, ElementsAre("ProcessPurchase gems", "input hook"));
    ASSERT_THAT(manager.transactionIds, SizeIs(1));
    EXPECT_NE(manager.transactionIds[0], "");
    EXPECT_EQ(product("gems")->transactionId, manager.transactionIds[0]);

    // Complete used the consumable up, so it can be bought again, as a new transaction.
    journal.clear();
    controller().InitiatePurchase("gems");
    Step();
    EXPECT_THAT(journal, ElementsAre("ProcessPurchase gems", "input hook"));
    // Clearing the journal leaves transactionIds alone, so index 0 is still the first purchase and
    // index 1 the second.
    ASSERT_THAT(manager.transactionIds, SizeIs(2));
    EXPECT_NE(manager.transactionIds[1], manager.transactionIds[0]);
}

TEST_F(PurchasingPurchase, TheStoreDecidesWhenAndTakesOnePurchaseAtATime)
{
    ReadyManager();
    // AfterFrames(2) lets two Steps pass without a result; gems arrives in the third.
    store().SetNextPurchaseOutcome(PurchaseOutcome::Succeed().AfterFrames(2));
    controller().InitiatePurchase("gems");
    // Refused although it is another product, because gems is still open at the store. The refusal
    // does not wait for gems and arrives in the very next Step.
    controller().InitiatePurchase("no_ads");
    Step();
    EXPECT_THAT(journal, ElementsAre("OnPurchaseFailed no_ads ExistingPurchasePending"));
    Step();
    EXPECT_THAT(journal, SizeIs(1));
    Step();
    EXPECT_THAT(journal, ElementsAre("OnPurchaseFailed no_ads ExistingPurchasePending", "ProcessPurchase gems"));
}

TEST_F(PurchasingPurchase, FailuresNameTheProductOrNotAndTheOutcomeIsUsedOnce)
{
    ReadyManager();
    struct Case {
        PurchaseOutcome outcome;
        const char* expected;
    };
    const Case cases[] = {
        {PurchaseOutcome::Fail(PurchaseFailureReason::UserCancelled), "OnPurchaseFailed gems UserCancelled"},
        {PurchaseOutcome::Fail(PurchaseFailureReason::SignatureInvalid), "OnPurchaseFailed gems SignatureInvalid"},
        {PurchaseOutcome::FailWithoutProduct(PurchaseFailureReason::Unknown), "OnPurchaseFailed null Unknown"},
        {PurchaseOutcome::FailWithoutProduct(PurchaseFailureReason::PaymentDeclined), "OnPurchaseFailed null PaymentDeclined"},
    };
    // Each round buys twice after setting one outcome. The first purchase uses it up; the second
    // finds none set and succeeds, which proves the failure does not stick.
    for (auto& c : cases) {
        journal.clear();
        store().SetNextPurchaseOutcome(c.outcome);
        controller().InitiatePurchase("gems");
        Step();
        controller().InitiatePurchase("gems");
        Step();
        EXPECT_THAT(journal, ElementsAre(c.expected, "ProcessPurchase gems"));
    }
}

TEST_F(PurchasingPurchase, RefusedPurchasesSayWhy)
{
    ReadyManager();
    controller().InitiatePurchase("ghost");
    controller().InitiatePurchase(nullptr);
    // Unlike "ghost" and the null pointer, this product is found, so its refusal carries its name
    // instead of null.
    controller().InitiatePurchase(product("retired_skin"));
    // Accepted in the same frame as three refusals: a refused purchase does not take up the one
    // open place at the store.
    controller().InitiatePurchase("no_ads");
    Step();
    // no_ads was completed in the Step above. Buying it again is a duplicate, whereas the
    // consumable gems may be bought repeatedly.
    controller().InitiatePurchase("no_ads");
    store().SetAvailable(false);
    controller().InitiatePurchase("gems");
    Step();
    EXPECT_THAT(journal,
                ElementsAre("OnPurchaseFailed null ProductUnavailable", "OnPurchaseFailed null ProductUnavailable",
                            "OnPurchaseFailed retired_skin ProductUnavailable", "ProcessPurchase no_ads",
                            "OnPurchaseFailed no_ads DuplicateTransaction", "OnPurchaseFailed gems PurchasingUnavailable"));
}

TEST_F(PurchasingPurchase, PurchasesBeforeInitializationSucceededFail)
{
    EXPECT_THROW(controller().InitiatePurchase("gems"), std::logic_error) << "nobody to tell";

    auto& manager = AddManager();
    // Must come before Initialize, so that the initialization fails and the listener stays
    // registered to hear about failed purchases.
    store().SetAvailable(false);
    store().Initialize(manager, ShopProducts(), manager.Life());
    // Started before the initialization failure has been reported, so its own failure follows
    // OnInitializeFailed in the same Step. The second purchase, started after that report, fails
    // the same way.
    controller().InitiatePurchase("gems");
    Step();
    controller().InitiatePurchase("gems");
    Step();
    EXPECT_THAT(journal,
                ElementsAre(HasSubstr("OnInitializeFailed PurchasingUnavailable"), "OnPurchaseFailed null PurchasingUnavailable",
                            "OnPurchaseFailed null PurchasingUnavailable"));
}

TEST_F(PurchasingPurchase, PendingStaysOpenUntilConfirmed)
{
    auto& manager = ReadyManager();
    manager.answer = PurchaseProcessingResult::Pending;
    controller().InitiatePurchase("gems");
    Step();
    controller().InitiatePurchase("gems");
    Step();
    EXPECT_THAT(journal, ElementsAre("ProcessPurchase gems", "OnPurchaseFailed gems ExistingPurchasePending"));

    journal.clear();
    // Switched before the next purchase so that one closes by itself; left at Pending, it would
    // still be waiting at the last confirm and no warning would be logged.
    manager.answer = PurchaseProcessingResult::Complete;
    // Confirming closes the purchase at once: the next one is accepted with no Step in between.
    controller().ConfirmPendingPurchase(*product("gems"));
    controller().InitiatePurchase("gems");
    Step();
    EXPECT_THAT(journal, ElementsAre("ProcessPurchase gems"));

    LogCapture log;
    controller().ConfirmPendingPurchase(*product("gems"));
    EXPECT_THAT(log.Lines(LogLevel::Warning), ElementsAre(HasSubstr("'gems' has no purchase waiting")));
}

TEST_F(PurchasingPurchase, AThrowingListenerIsLoggedAndTheFrameGoesOn)
{
    auto& manager = ReadyManager();
    manager.throwInProcess = "inventory is full";
    engine().AddFrameHook(FrameHook::Input, [this] { journal.push_back("input hook"); });
    LogCapture log;
    controller().InitiatePurchase("gems");
    // Queued behind the purchase whose callback throws, so its entry shows that the remaining
    // callbacks of the Step still run.
    controller().InitiatePurchase("ghost");
    Step();
    EXPECT_THAT(journal, ElementsAre("ProcessPurchase gems", "OnPurchaseFailed null ProductUnavailable", "input hook"));
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Error in purchasing callback ProcessPurchase for 'gems': inventory is full"));

    // The purchase the listener could not process stays open.
    journal.clear();
    // An exception counts like an answer of Pending: gems is still open, so buying it again is
    // refused.
    controller().InitiatePurchase("gems");
    Step();
    EXPECT_THAT(journal, ElementsAre("OnPurchaseFailed gems ExistingPurchasePending", "input hook"));
}

TEST_F(PurchasingPurchase, APurchaseWhoseOwnerWasDestroyedIsOfferedToTheNextOwner)
{
    auto& first = ReadyManager();
    first.answer = PurchaseProcessingResult::Pending;
    controller().InitiatePurchase("gems");
    controller().InitiatePurchase("ghost");
    Step();
    ASSERT_THAT(first.transactionIds, SizeIs(1));
    // Copied out now, because the first manager and its list are gone by the time the id is
    // compared.
    auto pendingId = first.transactionIds[0];
    // Accepted while gems waits for its confirmation, so a purchase already handed to the listener
    // no longer blocks other products.
    controller().InitiatePurchase("no_ads");
    // The owner goes before the no_ads result is delivered. The result is held back rather than
    // lost, and the journal stays as it was.
    engine().Destroy(first.GetGameObject());
    Step(2);
    EXPECT_THAT(journal, ElementsAre("ProcessPurchase gems", "OnPurchaseFailed null ProductUnavailable"));

    journal.clear();
    auto& second = AddManager();
    store().Initialize(second, ShopProducts(), second.Life());
    Step(2);
    EXPECT_THAT(journal, ElementsAre("OnInitialized", "ProcessPurchase gems", "ProcessPurchase no_ads"));
    ASSERT_THAT(second.transactionIds, SizeIs(2));
    // The same id shows that gems is offered again as the old transaction, not bought a second
    // time.
    EXPECT_EQ(second.transactionIds[0], pendingId);

    // Completed now, so neither is offered again.
    journal.clear();
    Step(2);
    controller().InitiatePurchase("gems");
    Step();
    EXPECT_THAT(journal, ElementsAre("ProcessPurchase gems"));
}
