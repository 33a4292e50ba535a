/*
 * Checks how store initialization ends: with one callback in a later frame, either success or a
 * failure with its reason. Tests pass a listener, a product configuration and an owner's life to
 * Initialize, step the engine and then read the journal that PurchaseManager writes. The service's
 * switches for availability and a known app have to be set before Initialize to steer the outcome.
 * Further tests cover repeated calls, destroyed owners, the failure overloads, the reason names
 * and the configuration rules.
 */
#include "PurchasingFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/purchasing/Product.h>
#include <tovra/engine/purchasing/StoreController.h>

#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;
using Tovra::Testing::PurchaseManager;
using Tovra::Testing::PurchasingFixture;

namespace {

// One row of the table: setUp changes the service, productIds are configured as consumables, and
// the two text fields describe the single journal line that must follow.
struct InitializationCase {
    const char* name;
    std::function<void(PurchasingService&)> setUp;
    std::vector<std::string> productIds;
    const char* expectedStart; ///< how the one callback line starts
    const char* messagePart;   ///< a fragment of the failure message ("" for success)
};

class PurchasingInitialization : public PurchasingFixture, public ::testing::WithParamInterface<InitializationCase> {};

// Kept apart from the parameterized fixture because the TEST_F tests have no parameter to read.
class PurchasingInitializationRules : public PurchasingFixture {};

// The last two rows share a reason but not a message: products the store lacks are listed by id,
// while an empty configuration gets its own text.
const InitializationCase INITIALIZATION_CASES[] = {
    {"Ready", [](PurchasingService&) {}, {"gems"}, "OnInitialized", ""},
    {"ServiceOff",
     [](PurchasingService& s) { s.SetAvailable(false); },
     {"gems"},
     "OnInitializeFailed PurchasingUnavailable: ",
     "not available"},
    {"AppNotKnown",
     [](PurchasingService& s) { s.SetAppKnown(false); },
     {"gems"},
     "OnInitializeFailed AppNotKnown: ",
     "does not know this app"},
    {"NoProductKnown", [](PurchasingService&) {}, {"ghost", "phantom"}, "OnInitializeFailed NoProductsAvailable: ", "'ghost', 'phantom'"},
    {"NothingConfigured", [](PurchasingService&) {}, {}, "OnInitializeFailed NoProductsAvailable: ", "No products were configured"},
};

} // namespace

TEST_P(PurchasingInitialization, EndsInExactlyOneCallbackInALaterFrame)
{
    const auto& c = GetParam();
    c.setUp(store());
    ConfigurationBuilder builder;
    for (auto& id : c.productIds) builder.AddProduct(id, ProductType::Consumable);
    auto& manager = AddManager();

    store().Initialize(manager, builder, manager.Life());
    // An early callback would reach a listener whose caller is still in the middle of setting
    // things up.
    EXPECT_THAT(journal, SizeIs(0)) << "never inside Initialize";
    Step();
    // ElementsAre with one matcher also demands exactly one entry, and the ASSERT protects the
    // journal[0] access on the next line.
    ASSERT_THAT(journal, ElementsAre(StartsWith(c.expectedStart)));
    // The success row has an empty fragment, which every string contains, so this line checks only
    // the failures.
    EXPECT_THAT(journal[0], HasSubstr(c.messagePart));
    // Further frames must not repeat the callback.
    Step(3);
    EXPECT_THAT(journal, SizeIs(1));
}

// The row's name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Purchasing, PurchasingInitialization, ::testing::ValuesIn(INITIALIZATION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PurchasingInitializationRules, UnknownProductsAreLeftOutAndTheRestAreFound)
{
    // The capture starts before ReadyManager because the warning about "ghost" is logged during
    // initialization.
    LogCapture log;
    auto& manager = ReadyManager();
    ASSERT_NE(manager.controller, nullptr);
    auto& products = manager.controller->Products();

    const Product* gems = products.WithId("gems");
    ASSERT_NE(gems, nullptr);
    EXPECT_EQ(gems->definition.type, ProductType::Consumable);
    EXPECT_TRUE(gems->availableToPurchase);
    EXPECT_EQ(gems->metadata.localizedPriceString, "$0.99");
    // Nothing has been bought yet, so there is no transaction id.
    EXPECT_EQ(gems->transactionId, "");
    ASSERT_NE(products.WithId("no_ads"), nullptr);
    EXPECT_EQ(products.WithId("no_ads")->definition.type, ProductType::NonConsumable);
    ASSERT_NE(products.WithId("retired_skin"), nullptr);
    // A product that is not for sale is still known to the store: it stays in the list with its
    // flag off, while "ghost" is missing altogether.
    EXPECT_FALSE(products.WithId("retired_skin")->availableToPurchase);
    EXPECT_EQ(products.WithId("ghost"), nullptr);
    // Four products were configured and "ghost" was dropped, which leaves three.
    EXPECT_EQ(products.All().size(), 3u);
    EXPECT_THAT(log.Lines(LogLevel::Warning), ElementsAre(HasSubstr("'ghost'")));
}

TEST_F(PurchasingInitializationRules, SecondInitializeIsRefusedWhileTheFirstStands)
{
    auto& manager = AddManager();
    store().Initialize(manager, ShopProducts(), manager.Life());
    // The first request is still waiting for its callback here. The same call after the Step is
    // refused as well, once the store is ready.
    EXPECT_THROW(store().Initialize(manager, ShopProducts(), manager.Life()), std::logic_error);
    Step();
    EXPECT_THROW(store().Initialize(manager, ShopProducts(), manager.Life()), std::logic_error);
    Step();
    // The refused calls only throw. They neither add a callback nor disturb the first request.
    EXPECT_THAT(journal, ElementsAre("OnInitialized"));
}

TEST_F(PurchasingInitializationRules, InitializeMayRetryAfterAFailure)
{
    auto& manager = AddManager();
    store().SetAvailable(false);
    store().Initialize(manager, ShopProducts(), manager.Life());
    Step();
    // A failure ends the request, so the same listener may try again once the service is back.
    // Compare the test above, where a success blocks a second call.
    store().SetAvailable(true);
    store().Initialize(manager, ShopProducts(), manager.Life());
    Step();
    EXPECT_THAT(journal, ElementsAre(StartsWith("OnInitializeFailed PurchasingUnavailable"), "OnInitialized"));
}

TEST_F(PurchasingInitializationRules, ADestroyedOwnerGetsNoCallbackAndANewOneTakesOver)
{
    auto& first = AddManager();
    store().Initialize(first, ShopProducts(), first.Life());
    // The life is taken before Destroy because the component must not be used to fetch it
    // afterwards.
    auto firstLife = first.Life();
    engine().Destroy(first.GetGameObject());
    // The request was still waiting when its owner was destroyed, so it has to be dropped without
    // a callback.
    Step(2);
    EXPECT_THAT(journal, SizeIs(0));
    // A life that has already ended is refused at once, inside the call.
    EXPECT_THROW(store().Initialize(first, ShopProducts(), firstLife), std::invalid_argument);

    auto& second = AddManager();
    // The dropped request must not count as a running one, or this call would throw
    // std::logic_error.
    store().Initialize(second, ShopProducts(), second.Life());
    Step();
    EXPECT_THAT(journal, ElementsAre("OnInitialized"));
    EXPECT_EQ(second.controller, &store().Controller());
}

// A listener that only takes the reason still hears each failure once; one that takes neither
// leaves a warning.
TEST_F(PurchasingInitializationRules, TheReasonOnlyOverloadIsCalledOnce)
{
    // Overrides only the overload without a message. The store's report reaches it through the
    // base class, and each failure must arrive there once.
    struct ReasonOnly : StoreListener {
        std::vector<InitializationFailureReason> reasons;
        void OnInitialized(StoreController&, StoreExtensions&) override {}
        void OnInitializeFailed(InitializationFailureReason reason) override { reasons.push_back(reason); }
        PurchaseProcessingResult ProcessPurchase(Product&) override { return PurchaseProcessingResult::Complete; }
        void OnPurchaseFailed(Product*, PurchaseFailureReason) override {}
    } listener;
    store().SetAppKnown(false);
    // There is no owner here, so null is passed as the life. The listener is a local variable and
    // has to outlive the steps that call it.
    store().Initialize(listener, ShopProducts(), nullptr);
    // The second frame would reveal a repeated call.
    Step(2);
    EXPECT_THAT(listener.reasons, ElementsAre(InitializationFailureReason::AppNotKnown));

    // Overrides neither failure overload, so the base class has to handle the failure.
    struct Deaf : StoreListener {
        void OnInitialized(StoreController&, StoreExtensions&) override {}
        PurchaseProcessingResult ProcessPurchase(Product&) override { return PurchaseProcessingResult::Complete; }
        void OnPurchaseFailed(Product*, PurchaseFailureReason) override {}
    } deaf;
    // Started after the first listener's failure, so the single warning expected below belongs to
    // this one.
    LogCapture log;
    // Allowed because the request before it failed. The app is still unknown, so this one fails
    // for the same reason.
    store().Initialize(deaf, ShopProducts(), nullptr);
    Step();
    EXPECT_THAT(log.Lines(LogLevel::Warning), ElementsAre(HasSubstr("AppNotKnown")));
}

// The journal lines are built from these names, so a changed spelling would also break the tests
// that compare those lines.
TEST(PurchasingNames, AreTheEnumeratorSpellings)
{
    EXPECT_STREQ(ToString(InitializationFailureReason::PurchasingUnavailable), "PurchasingUnavailable");
    EXPECT_STREQ(ToString(InitializationFailureReason::NoProductsAvailable), "NoProductsAvailable");
    EXPECT_STREQ(ToString(InitializationFailureReason::AppNotKnown), "AppNotKnown");
    const std::pair<PurchaseFailureReason, const char*> reasons[] = {
        {PurchaseFailureReason::PurchasingUnavailable, "PurchasingUnavailable"},
        {PurchaseFailureReason::ExistingPurchasePending, "ExistingPurchasePending"},
        {PurchaseFailureReason::ProductUnavailable, "ProductUnavailable"},
        {PurchaseFailureReason::SignatureInvalid, "SignatureInvalid"},
        {PurchaseFailureReason::UserCancelled, "UserCancelled"},
        {PurchaseFailureReason::PaymentDeclined, "PaymentDeclined"},
        {PurchaseFailureReason::DuplicateTransaction, "DuplicateTransaction"},
        {PurchaseFailureReason::Unknown, "Unknown"},
    };
    for (auto& [reason, name] : reasons) EXPECT_STREQ(ToString(reason), name);
}

TEST(PurchasingConfiguration, RefusesEmptyAndConflictingIds)
{
    ConfigurationBuilder builder;
    // Adding the same id with the same type again is accepted and changes nothing, so the size
    // stays 1. Only a different type for a known id is a conflict.
    builder.AddProduct("gems", ProductType::Consumable).AddProduct("gems", ProductType::Consumable);
    EXPECT_EQ(builder.Products().size(), 1u);
    EXPECT_THROW(builder.AddProduct("gems", ProductType::NonConsumable), std::invalid_argument);
    EXPECT_THROW(builder.AddProduct("", ProductType::Consumable), std::invalid_argument);
    // A negative delay is refused while the outcome is being built, before any purchase uses it.
    EXPECT_THROW(PurchaseOutcome::Succeed().AfterFrames(-1), std::invalid_argument);
}
