// The store as a player meets it: the catalogue on screen, a buy through the card against the
// sandbox, and each way a checkout can end.
#include "samples/store/StoreFixture.h"

#include "shell/ConfettiAnimator.h"
#include "store/NavigationBlocker.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/sandbox/FaultPlan.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

using namespace Tovra::Engine;
using Tovra::Samples::NavigationBlocker;
using Tovra::Samples::StoreItem;

namespace {

class StoreBuyFlow : public Tovra::Testing::StoreFixture {
protected:
    bool Blocked() { return NavigationBlocker::Instance().Element()->HasClass("visible"); }
    // The body the sandbox received for the newest checkout link.
    nlohmann::json LastCheckoutBody()
    {
        // Pops calls off its own list from the newest back until one matches the link endpoint, so
        // other requests made later do not matter. Without a match the result is a JSON null,
        // which is why the caller asserts is_object() before indexing.
        for (auto calls = sandbox.Calls(); !calls.empty(); calls.pop_back())
            if (calls.back().path == "/sdk/server/checkout_links/generate_quick_pay_url") return nlohmann::json::parse(calls.back().body);
        return nullptr;
    }
};

TEST_F(StoreBuyFlow, TheDefaultCatalogueIsDrawnAsFourCards)
{
    // Two image entries for four items: entry 1 is empty and items 2 and 3 have none, and the
    // cards must be drawn in these cases too, just without a picture.
    CreateStore([](auto& controller) { controller.itemImages = {ImageRef{"images/potion.svg"}, ImageRef{}}; });
    auto container = store->root->Q("items-container");
    ASSERT_TRUE(container);
    ASSERT_EQ(container->ChildCount(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected
        = {{"Fistful of Potions", "$0.99"}, {"Barrel of Potions", "$4.99"}, {"Battle Pass", "$9.99"}, {"Resource Shipment", "$2.99"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Element names count from 1 while the lists count from 0, so storeItems[0] is drawn as
        // "item-1" with "buy-button-1".
        std::string n = std::to_string(i + 1);
        auto card = container->ChildAt(i);
        EXPECT_EQ(card->Name(), "item-" + n);
        EXPECT_TRUE(card->HasClass("store-item"));
        ASSERT_EQ(card->ChildCount(), 3u);
        auto name = std::dynamic_pointer_cast<Label>(card->ChildAt(0));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->Name(), "item-" + n + "-name");
        EXPECT_EQ(name->Text(), expected[i].first);
        EXPECT_EQ(card->ChildAt(1)->Name(), "item-" + n + "-image");
        EXPECT_EQ(card->ChildAt(1)->GetStyle(StyleProperty::BackgroundImage) != nullptr, i == 0) << "only entry 0 has a picture";
        auto button = std::dynamic_pointer_cast<Button>(card->ChildAt(2));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->Name(), "buy-button-" + n);
        EXPECT_EQ(button->Text(), expected[i].second);
        // The controller's list must hold the very button on the card at the same index, because a
        // purchase finds its button and its item by that index.
        EXPECT_EQ(button.get(), store->buyButtons[i].get());
    }
    EXPECT_EQ(store->storeItems[3].id, "small_resource_shipment_1");

    // A catalogue set in the scene is shown as it is.
    Restart(StoreSettings());
    // The item is set before the store starts, and the default catalogue must not replace or
    // extend it. Its price has no currency sign, so "1.50" is shown as "$1.50".
    CreateStore([](auto& controller) { controller.storeItems = {StoreItem{"gem", "Gem", "Shiny", "1.50", ""}}; });
    ASSERT_EQ(store->storeItems.size(), 1u);
    EXPECT_EQ(store->buyButtons.at(0)->Text(), "$1.50");
}

// A purchase gives two signs of success: the page's report, which brings the confetti and a first
// popup, and the verification after closing, which alone raises the completion event.
TEST_F(StoreBuyFlow, PayThenCloseShowsConfettiAtOnceAndTheVerifiedOrderAfter)
{
    CreateStore();
    // Kept open through the whole purchase, so that the last check sees the lines of both the link
    // request and the verification.
    LogCapture log;
    Button& button = BuyButton(1);
    // The click is handled within this call and no frame is pumped before the checks, so the
    // button is locked and the screen blocked before a second tap could start another checkout.
    button.DispatchClick();
    // Busy before any traffic.
    EXPECT_FALSE(button.EnabledSelf());
    EXPECT_TRUE(button.HasClass("button-disabled"));
    EXPECT_TRUE(button.HasClass("button-loading"));
    EXPECT_EQ(button.Text(), "...");
    EXPECT_TRUE(Blocked());
    ASSERT_TRUE(PumpFramesUntil([&] { return !browser().Urls().empty(); }));

    nlohmann::json body = LastCheckoutBody();
    ASSERT_TRUE(body.is_object());
    std::string guest = body["user"]["id"];
    std::string email = body["user"]["validatedEmail"];
    EXPECT_TRUE(std::regex_match(guest, std::regex("guest_[0-9a-f]{8}"))) << guest;
    EXPECT_TRUE(std::regex_match(email, std::regex("guest_[0-9a-f]{8}@example\\.com"))) << email;
    // The first 14 characters are "guest_" and 8 hex digits, the same form as the user id. Equal
    // parts would mean that one value had been used for both.
    EXPECT_NE(email.substr(0, 14), guest) << "the two parts are drawn independently";
    EXPECT_EQ(body["item"]["id"], "barrel_of_potions");
    EXPECT_EQ(body["item"]["quantity"], 1);
    ASSERT_FALSE(store->currentCheckoutId.empty());
    EXPECT_EQ(store->currentItemIndex, 1);

    Report("OnAndroidPaymentSuccess");
    EXPECT_EQ(PopupTexts("SuccessPopup"),
              (std::vector<std::pair<std::string, std::string>>{{"Payment Successful!", "You successfully purchased Barrel of Potions!"}}));
    EXPECT_EQ(engine().FindObjectsOfType<Tovra::Samples::ConfettiAnimator>().size(), 1u);
    EXPECT_TRUE(store->root->Q("ConfettiContainer"));
    EXPECT_TRUE(completed.empty()) << "a reported success is not the verified outcome";
    EXPECT_EQ(button.Text(), "$4.99");

    // Has to come before the dismissal: closing the page starts the verification, and an order
    // still unpaid then would be answered with 404, as in the decline test.
    ASSERT_TRUE(sandbox.MarkPaid(store->currentCheckoutId));
    Report("OnAndroidDialogDismissed");
    ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    EXPECT_EQ(completed, (std::vector<std::pair<std::string, bool>>{{"barrel_of_potions", true}}));
    auto verified = PopupTexts("SuccessPopup");
    // The popup from the page's report is still counted, so the verified one is the second.
    ASSERT_EQ(verified.size(), 2u);
    EXPECT_EQ(verified[1].first, "Purchase Successful");
    // Compared only up to "Date: ", since what follows changes with the time of the run.
    EXPECT_TRUE(
        verified[1].second.starts_with("Your purchase of Barrel of Potions has been completed successfully!\nAmount: 4.99 USD\nDate: "))
        << verified[1].second;
    EXPECT_EQ(button.Text(), "$4.99");
    EXPECT_TRUE(button.EnabledSelf());
    EXPECT_FALSE(Blocked());
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find(sandbox.ApiKey()), std::string::npos) << "the key in: " << line;
}

// A declined payment raises a failed completion at once, and closing the page unpaid raises
// another from the verification, so one checkout can report failure twice.
TEST_F(StoreBuyFlow, DeclineShowsPaymentFailedAndClosingUnpaidFailsTheVerification)
{
    CreateStore();
    ASSERT_TRUE(BuyAndWaitForCard(0));
    Report("OnAndroidPaymentFailure");
    EXPECT_EQ(PopupTexts("PaymentFailurePopup"),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Payment Failed",
                   "Payment for Fistful of Potions could not be processed.\n\nPlease try again or contact support if "
                   "the problem persists."}}));
    EXPECT_EQ(completed, (std::vector<std::pair<std::string, bool>>{{"fistful_of_potions", false}}));
    EXPECT_TRUE(BuyButton(0).HasClass("purchase-failed"));

    // Opened after the decline, so the two warnings come from the verification alone: first the
    // HTTP status, then the general line.
    LogCapture log;
    Report("OnAndroidDialogDismissed"); // never paid: the order endpoint answers 404
    ASSERT_TRUE(PumpFramesUntil([&] { return completed.size() == 2; }));
    EXPECT_EQ(completed.back(), (std::pair<std::string, bool>{"fistful_of_potions", false}));
    auto warnings = log.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("[Tovra] Purchase verification failed with status: 404. Error: HTTP/1.1 404")) << warnings[0];
    EXPECT_EQ(warnings[1], "[Tovra] Purchase verification failed");
    EXPECT_EQ(PopupTexts("SuccessPopup").size(), 0u) << "a failed verification shows no popup";
    EXPECT_EQ(BuyButton(0).Text(), "$0.99");
}

TEST_F(StoreBuyFlow, AFailedLinkRestoresTheButtonAndMarksItFailedForTwoSeconds)
{
    CreateStore();
    Tovra::Sandbox::FaultPlan refuse;
    refuse.status = 500;
    // The fault hits the link request, so the flow fails before there is a page to open or an
    // order to verify.
    sandbox.SetFault("/sdk/server/checkout_links/generate_quick_pay_url", refuse);
    LogCapture log;
    Button& button = BuyButton(2);
    button.DispatchClick();
    // The button leaves "..." when the request has ended, whether well or badly, so its text
    // serves as the signal to wait for.
    ASSERT_TRUE(PumpFramesUntil([&] { return button.Text() != "..."; }));
    EXPECT_EQ(button.Text(), "$9.99");
    EXPECT_TRUE(button.EnabledSelf());
    EXPECT_FALSE(button.HasClass("button-disabled"));
    EXPECT_TRUE(button.HasClass("purchase-failed"));
    EXPECT_FALSE(Blocked());
    EXPECT_TRUE(browser().Urls().empty()) << "no card for a link that was not made";
    auto errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("[Tovra] Error generating checkout URL: [TOVRA] Error - Code: 500")) << errors[0];
    EXPECT_EQ(errors[1], "Purchase failed for selected item");
    // A link that was never made is no purchase outcome: unlike a decline, it raises no completion
    // event.
    EXPECT_TRUE(completed.empty());
    // The frames add up to 1.9 and then 2.1 s, one on each side of the two seconds the mark stays.
    Step(1, 1.9);
    EXPECT_TRUE(button.HasClass("purchase-failed"));
    Step(1, 0.2);
    EXPECT_FALSE(button.HasClass("purchase-failed"));
}

// An answer without a page is a failed link: nothing opens, and the button and screen recover.
TEST_F(StoreBuyFlow, ALinkWithoutAUrlIsAFailedLink)
{
    CreateStore();
    Tovra::Sandbox::FaultPlan noUrl;
    // The reply has an id but no URL and sets no error status, so the missing field itself must be
    // treated as a failure.
    noUrl.body = R"({"id":"chk_only"})";
    sandbox.SetFault("/sdk/server/checkout_links/generate_quick_pay_url", noUrl);
    LogCapture log;
    Button& button = BuyButton(0);
    button.DispatchClick();
    ASSERT_TRUE(PumpFramesUntil([&] { return button.Text() != "..."; }));
    EXPECT_EQ(button.Text(), "$0.99");
    EXPECT_TRUE(button.HasClass("purchase-failed"));
    EXPECT_FALSE(Blocked());
    EXPECT_TRUE(browser().Urls().empty());
    EXPECT_TRUE(log.Contains("[Tovra] Error generating checkout URL: the checkout link came back without a URL"));
}

// Handlers in longer-lived objects must be released when the controller goes, or they would run on
// a destroyed component.
TEST_F(StoreBuyFlow, ADestroyedStoreHearsNothingFromTheCardOrItsButtons)
{
    CreateStore();
    ASSERT_TRUE(BuyAndWaitForCard(3));
    // These pointers keep the controls alive after the store is gone, so that they can still be
    // clicked and switched.
    std::shared_ptr<Button> button = store->buyButtons[3];
    auto channel = store->root->Q<Button>("open-channel-selection-button");
    auto toggle = store->root->Q<Toggle>("orientation-lock-toggle");
    // Opens the channel page as well, so that its listener for the player's choice is in place
    // when the store is destroyed, besides those of the checkout card.
    store->OpenPaymentChannelSelection();
    Step(2);
    engine().Destroy(store->GetGameObject());
    Step();
    store = nullptr;
    // Everything that held a handler of the controller fires now; none of them may run.
    LogCapture log;
    Report("OnAndroidPaymentSuccess");
    Report("OnAndroidPaymentFailure");
    Report("OnAndroidOptinResponse", "NATIVE_IAP");
    Report("OnAndroidDialogDismissed");
    button->DispatchClick();
    channel->DispatchClick();
    toggle->SetValue(!toggle->Value());
    Step(5);
    EXPECT_TRUE(completed.empty());
    // Other parts of the engine may log; only lines with the store's own two prefixes would show
    // that a handler ran.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("[Tovra]"), std::string::npos) << line;
        EXPECT_EQ(line.find("[StoreUI]"), std::string::npos) << line;
    }
}

TEST_F(StoreBuyFlow, TheChannelPageIsLoggedAndChangesNothing)
{
    CreateStore();
    LogCapture log;
    store->root->Q<Button>("open-channel-selection-button")->DispatchClick();
    ASSERT_TRUE(PumpFramesUntil([&] { return !browser().Urls().empty(); }));
    EXPECT_EQ(browser().Urls().back(), sandbox.BaseUrl() + "/pay/channel-selection");
    Report("OnAndroidOptinResponse", "NATIVE_IAP");
    Report("OnAndroidOptinResponse", "TOVRA_PAY");
    // A value the store does not know is logged as received but gets no "User chose" line, so
    // three answers give five lines.
    Report("OnAndroidOptinResponse", "SOMETHING_ELSE");
    EXPECT_EQ(log.Lines(LogLevel::Info),
              (std::vector<std::string>{
                  "[StoreUI] User selected payment method: NATIVE_IAP",
                  "[StoreUI] User chose Native IAP",
                  "[StoreUI] User selected payment method: TOVRA_PAY",
                  "[StoreUI] User chose Tovra Pay",
                  "[StoreUI] User selected payment method: SOMETHING_ELSE",
              }));
    Report("OnAndroidDialogDismissed");
    LogCapture after;
    // The same answer that was logged twice over while the page was open must now pass unheard, so
    // a late report cannot reach a closed page's handler.
    Report("OnAndroidOptinResponse", "NATIVE_IAP");
    EXPECT_TRUE(after.Lines().empty()) << "closing the page stops listening";
}

} // namespace
