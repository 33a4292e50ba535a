// How the store judges the backend's answer for an order, and what its verified-purchase popup says.
#include "samples/store/StoreFixture.h"

#include "support/LoopbackServer.h"

#include "shell/SuccessPopup.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/time/ManualWallClock.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace Tovra::Engine;

namespace {

// A base of its own, listed first, so the server is built before the engine that connects to it
// and destroyed after it.
struct OrderServer {
    Tovra::Testing::LoopbackServer orders;
};

// The order endpoint is a loopback peer that answers what each case says.
class StoreVerification : public OrderServer, public Tovra::Testing::StoreFixture {
protected:
    StoreVerification()
    {
        // The pattern accepts any id, so the answer depends only on what Answer last set.
        orders.Post(R"(/sdk/checkout_links/order/.*)", [this](const httplib::Request&, httplib::Response& res) {
            // The handler runs on a server thread while the test changes the answer; the lock
            // keeps status and body a matching pair.
            std::lock_guard lock(mutex);
            res.status = status;
            res.set_content(body, "application/json");
        });
        Settings settings = StoreSettings();
        // Only the API root moves to the loopback peer; the other settings still point at the
        // sandbox. The restart comes before CreateStore so that the store is built on an engine
        // that already has the new root.
        settings.Set("api.root_url_test", orders.Url(""));
        Restart(settings);
        CreateStore();
    }
    // The answer stays in force for later requests until the next call replaces it.
    void Answer(int newStatus, std::string newBody)
    {
        std::lock_guard lock(mutex);
        status = newStatus;
        body = std::move(newBody);
    }
    // Runs the verification for item 1 as the card's dismissal would.
    void Verify()
    {
        // No checkout is made, so the id and the item are set by hand. Index 1 is
        // barrel_of_potions, the name the tests expect in completed whatever item the answer
        // names.
        store->currentCheckoutId = "chk_1";
        store->currentItemIndex = 1;
        // Without this, an event left from an earlier round would end the wait at once. The event
        // comes for failures as well as successes, so the wait suits both.
        completed.clear();
        store->StartRoutine(store->VerifyPurchase());
        ASSERT_TRUE(PumpFramesUntil([&] { return !completed.empty(); }));
    }

    std::mutex mutex;
    int status = 200;
    std::string body;
};

// A tax of "0" and an empty time are valid and merely leave out their popup lines.
constexpr const char* GOOD
    = R"({"currency":"USD","items":[{"name":"Barrel of Potions"}],"paymentSummary":{"total":"4.99","tax":"0","timeMillis":""}})";

TEST_F(StoreVerification, OnlyAWholeOrderIsAPurchase)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> warnings; // before "[Tovra] Purchase verification failed"
        std::string error;
    };
    // The rules run in order and stop at the first that fails: "{}" lacks summary, total and
    // items, yet only the summary is reported. Two cases also lack a currency and get no warning
    // for it. The 201 case carries a good body, so the status alone rejects it.
    const std::vector<Case> cases = {
        {"201", 201, GOOD, {"[Tovra] Purchase verification failed with status: 201. Error: "}, ""},
        {"no summary", 200, R"({"currency":"USD","items":[{"name":"A"}]})", {"[Tovra] Payment summary is null"}, ""},
        {"empty total", 200, R"({"items":[{"name":"A"}],"paymentSummary":{"total":""}})", {"[Tovra] Payment total is missing"}, ""},
        {"no items", 200, R"({"items":[],"paymentSummary":{"total":"1"}})", {"[Tovra] Items array is null or empty"}, ""},
        {"everything missing: the first rule only", 200, "{}", {"[Tovra] Payment summary is null"}, ""},
        {"null", 200, "null", {"[Tovra] Purchase response is null"}, ""},
        {"not JSON", 200, "<html>", {}, "[Tovra] Failed to parse purchase response: Invalid JSON: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.status, c.body);
        LogCapture log;
        Verify();
        EXPECT_EQ(completed, (std::vector<std::pair<std::string, bool>>{{"barrel_of_potions", false}}));
        std::vector<std::string> warnings = c.warnings;
        warnings.push_back("[Tovra] Purchase verification failed");
        // Compares the whole list, so an extra warning fails the case as surely as a missing one.
        EXPECT_EQ(log.Lines(LogLevel::Warning), warnings);
        auto errors = log.Lines(LogLevel::Error);
        if (!c.error.empty()) {
            ASSERT_FALSE(errors.empty());
            // Only the start is compared, because the JSON library's own wording follows it.
            EXPECT_TRUE(errors[0].starts_with(c.error)) << errors[0];
        }
        EXPECT_TRUE(PopupTexts("SuccessPopup").empty());
        // The failed purchase must also hand the button back with its price.
        EXPECT_EQ(store->buyButtons[1]->Text(), "$4.99");
    }

    // Amounts sent as JSON numbers read as their text.
    Answer(200, R"({"currency":"EUR","items":[{"name":"Gem"}],"paymentSummary":{"total":4.99,"tax":0.5,"timeMillis":0}})");
    Verify();
    EXPECT_EQ(completed, (std::vector<std::pair<std::string, bool>>{{"barrel_of_potions", true}}));
    auto popups = PopupTexts("SuccessPopup");
    ASSERT_EQ(popups.size(), 1u);
    // The name comes from the answer, not the catalogue. A time of 0 is a real date, the epoch,
    // whereas an empty time gives no Date line.
    EXPECT_EQ(popups[0].second,
              "Your purchase of Gem has been completed successfully!\nAmount: 4.99 EUR\nTax: 0.5 EUR\nDate: "
              "1/1/1970 12:00 AM");
}

TEST_F(StoreVerification, ThePopupsMessageLines)
{
    struct Case {
        const char* itemName;
        const char* currency;
        const char* total;
        const char* tax;
        const char* time;
        const char* message;
    };
    // Zero tax is recognised by its text: "0" hides the line, "0.00" shows it. An empty currency
    // drops the Amount line, but the Tax line stays and ends in a blank. A time that is no number,
    // or a number too large for a date, is shown raw as Timestamp.
    const Case cases[] = {
        {"Barrel of Potions", "USD", "4.99", "0", "",
         "Your purchase of Barrel of Potions has been completed successfully!\nAmount: 4.99 USD"},
        {"", "USD", "4.99", "0.00", "", "Your purchase has been completed successfully!\nAmount: 4.99 USD\nTax: 0.00 USD"},
        {"Gem", "", "4.99", "0.40", "", "Your purchase of Gem has been completed successfully!\nTax: 0.40 "},
        {"Gem", "USD", "1", "", "1767268800000",
         "Your purchase of Gem has been completed successfully!\nAmount: 1 USD\nDate: 1/1/2026 12:00 PM"},
        {"Gem", "USD", "1", "", "soon", "Your purchase of Gem has been completed successfully!\nAmount: 1 USD\nTimestamp: soon"},
        {"Gem", "USD", "1", "", "999999999999999999",
         "Your purchase of Gem has been completed successfully!\nAmount: 1 USD\nTimestamp: 999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // PopupTexts returns every shown popup of that name, so the previous round's must be gone,
        // and a frame run, before the next is counted.
        for (auto* popup : engine().FindObjectsOfType<Tovra::Samples::SuccessPopup>()) engine().Destroy(popup->GetGameObject());
        Step();
        store->ShowSuccessPopup(c.itemName, c.currency, c.total, c.tax, c.time);
        EXPECT_EQ(PopupTexts("SuccessPopup"), (std::vector<std::pair<std::string, std::string>>{{"Purchase Successful", c.message}}));
    }
}

TEST_F(StoreVerification, TheDateIsTheDevicesLocalTime)
{
    // Noon UTC on the first day of 2026, seen from zones west and east of UTC.
    const std::pair<int, const char*> zones[] = {
        {-5 * 3600, "1/1/2026 7:00 AM"},
        {5 * 3600 + 30 * 60, "1/1/2026 5:30 PM"},
        {13 * 3600, "1/2/2026 1:00 AM"},
    };
    // The same instant is used throughout and only the offset changes. Noon less 5 hours is 7:00
    // AM, plus 5:30 is 5:30 PM, and plus 13 hours passes midnight into 1/2, the month being
    // written first.
    for (const auto& [offset, date] : zones) {
        SCOPED_TRACE(date);
        for (auto* popup : engine().FindObjectsOfType<Tovra::Samples::SuccessPopup>()) engine().Destroy(popup->GetGameObject());
        Step();
        wallClock().SetUtcOffsetSeconds(offset);
        store->ShowSuccessPopup("Gem", "USD", "1", "", "1767268800000");
        EXPECT_EQ(PopupTexts("SuccessPopup"),
                  (std::vector<std::pair<std::string, std::string>>{
                      {"Purchase Successful", std::string("Your purchase of Gem has been completed successfully!\nAmount: 1 USD\nDate: ") + date}}));
    }
}

TEST_F(StoreVerification, TheCheckoutIdIsOnePathSegment)
{
    // Letters, digits and - . _ ~ are unreserved in URLs and pass unchanged.
    EXPECT_EQ(store->GetVerificationUrl("chk_A-1.b~"), orders.Url("/sdk/checkout_links/order/chk_A-1.b~"));
    // An unescaped slash would add path segments, "?" would start a query and "#" a fragment. The
    // percent sign is escaped as well, so an id that already looks encoded keeps its meaning.
    EXPECT_EQ(store->GetVerificationUrl("../../admin?x=1#f%"), orders.Url("/sdk/checkout_links/order/..%2F..%2Fadmin%3Fx%3D1%23f%25"));
}

TEST_F(StoreVerification, AClosedCardWithoutAnOrdersIdRaisesNothingAndSendsNothing)
{
    // "." and ".." would be sent as themselves and name the order path's folder or its parent.
    const std::pair<const char*, const char*> cases[] = {
        {"", "[Tovra] Cannot verify purchase: checkout ID is null or empty"},
        {".", "[Tovra] Cannot verify purchase: checkout ID '.' is not an order's id"},
        {"..", "[Tovra] Cannot verify purchase: checkout ID '..' is not an order's id"},
    };
    for (const auto& [id, line] : cases) {
        SCOPED_TRACE(std::string("id '") + id + "'");
        LogCapture log;
        store->currentCheckoutId = id;
        store->currentItemIndex = 0;
        // Puts the button in its loading state first, so that the price seen afterwards proves it
        // was reset.
        store->SetButtonLoadingState(*store->buyButtons[0], true);
        store->OnBrowserClosed();
        // No event is expected, so there is nothing to wait for; a few frames give a wrongly
        // started request the chance to show.
        Step(3);
        // Differs from a failed verification, which does raise an event with false.
        EXPECT_TRUE(completed.empty());
        EXPECT_EQ(store->buyButtons[0]->Text(), "$0.99");
        EXPECT_TRUE(store->buyButtons[0]->HasClass("purchase-failed"));
        EXPECT_EQ(log.Lines(LogLevel::Error), (std::vector<std::string>{line, "Purchase failed for selected item"}));
        EXPECT_TRUE(orders.Requests().empty());
    }
}

TEST_F(StoreVerification, FieldsTheStoreDoesNotReadCannotFailAPaidOrder)
{
    // Quantity comes as text, a fraction, null or not at all, and other fields have the wrong
    // type. A parser that insisted on their types would reject an order that has been paid.
    const char* items[] = {
        R"({"name":"Barrel of Potions","quantity":"1"})",
        R"({"name":"Barrel of Potions","quantity":1.5,"id":7,"pricePerItem":4.99})",
        R"({"name":"Barrel of Potions","quantity":null,"imageUrl":{},"description":[]})",
        R"({"name":"Barrel of Potions"})",
    };
    for (const char* item : items) {
        SCOPED_TRACE(item);
        // timeMillis is left out too, so an order without a time still counts.
        Answer(200, std::string(R"({"currency":"USD","items":[)") + item + R"(],"paymentSummary":{"total":"4.99","tax":"0"}})");
        LogCapture log;
        Verify();
        EXPECT_EQ(completed, (std::vector<std::pair<std::string, bool>>{{"barrel_of_potions", true}}));
        EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
    }
}

TEST_F(StoreVerification, TheRequestIsAnEmptyFormWithOnlyTheKey)
{
    Answer(200, GOOD);
    Verify();
    auto requests = orders.Requests();
    // Exactly one request: a successful verification is not repeated.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/sdk/checkout_links/order/chk_1");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].Header("X-Tovra-Api-Key"), sandbox.ApiKey());
    EXPECT_EQ(requests[0].headers.count("x-tovra-orvel-sdk-version"), 0u) << "not the SDK transport";
}

} // namespace
