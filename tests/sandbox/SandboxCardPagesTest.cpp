/*
 * Drives a running sandbox over HTTP and checks the HTML pages it serves and the script they load.
 * Each test gets a fresh sandbox from the fixture; checkouts are created through the server
 * endpoint, and a button press is played by posting to its form's address. Whether a payment took
 * effect is read back from the order endpoint, which answers 404 until the checkout is paid. Page
 * content is checked by searching for substrings, so attribute order and spacing in the markup are
 * part of what these tests hold fixed.
 */
#include "sandbox/SandboxClient.h"

#include <gtest/gtest.h>

#include <regex>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;

namespace {

// The markup a page carries for the report script (see Pages).
std::string ReportOf(const std::string& type, const std::string& value)
{
    // Callers search for the whole string, so a page must write the two attributes next to each
    // other, in this order, with one space between them.
    return "data-tovra-report=\"" + type + "\" data-tovra-value=\"" + value + "\"";
}

class SandboxCardPages : public ::testing::Test {
protected:
    // A server checkout of `quantity` of `name` at "1.25" each; its id.
    std::string Create(const std::string& name, int quantity)
    {
        // nlohmann turns a brace list into an object when each element is a pair that starts with
        // a string, so these lists become nested objects. The price travels as a string, the
        // quantity as a number.
        nlohmann::json body = {{"user", {{"id", "player-1"}}},
                               {"item", {{"id", "gems"}, {"name", name}, {"pricePerItem", "1.25"}, {"quantity", quantity}}}};
        auto reply = client.Post("/sdk/server/checkout_links/generate_quick_pay_url", body.dump(), client.ApiKey());
        EXPECT_EQ(reply.status, 200) << reply.body;
        // A missing id gives "", but value() throws when the answer is not a JSON object; the
        // EXPECT above does not stop the test first.
        return reply.Json().value("id", "");
    }

    // Sends an empty form without an API key, as pressing a page's button does. When no answer
    // arrives only `error` is filled in and the status stays 0, because an empty httplib result
    // must not be read through.
    SandboxReply Form(const std::string& path) const
    {
        auto result = httplib::Client("127.0.0.1", sandbox.Port()).Post(path, httplib::Params{});
        SandboxReply reply;
        reply.error = result.error();
        if (result)
            reply = SandboxReply{result.error(), result->status, result->body, result->get_header_value("Content-Type"),
                                 result->get_header_value("Location")};
        return reply;
    }

    // -1 stands for no answer at all, so a failed connection cannot pass for 404 (unpaid) or 200
    // (paid).
    int OrderStatus(const std::string& id) const
    {
        auto result
            = httplib::Client("127.0.0.1", sandbox.Port()).Post("/sdk/checkout_links/order/" + id, client.ApiKey(), httplib::Params{});
        return result ? result->status : -1;
    }

    // Must stay ahead of `client`, which is built from it and keeps a reference to it.
    Sandbox sandbox;
    SandboxClient client{sandbox};
};

} // namespace

TEST_F(SandboxCardPages, CheckoutPageShowsItemQuantityAmountPayAndDeclineEscaped)
{
    auto id = Create("Gems <b>&</b>", 3);
    auto page = client.Get("/checkout/" + id);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Gems &lt;b&gt;&amp;&lt;/b&gt;"), std::string::npos) << page.body;
    // The page's own markup may not use this tag either, or the check could not tell it from the
    // item's name.
    EXPECT_EQ(page.body.find("<b>"), std::string::npos);
    EXPECT_NE(page.body.find("Quantity: 3"), std::string::npos);
    // 3 at 1.25 each make 3.75; the pay button has to show the same amount.
    EXPECT_NE(page.body.find("Total: 3.75 USD"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("action=\"/checkout/" + id + "/pay\"><button type=\"submit\" class=\"button primary\">Pay 3.75 USD</button>"),
              std::string::npos);
    EXPECT_NE(page.body.find("action=\"/checkout/" + id + "/decline\"><button type=\"submit\" class=\"button secondary\">Decline</button>"),
              std::string::npos);
    // A test card is filled in, and none of it is ever posted (no field of it has a name).
    auto card = page.body.substr(page.body.find("<fieldset"), page.body.find("</fieldset>") - page.body.find("<fieldset"));
    EXPECT_NE(card.find("4242 4242 4242 4242"), std::string::npos);
    EXPECT_EQ(card.find("name="), std::string::npos) << card;
    // The shop's own look, with nothing from outside.
    EXPECT_NE(page.body.find("<style>"), std::string::npos);
    // Absolute addresses fail here even if they point at the sandbox itself, so links within the
    // page have to be relative.
    for (const char* outside : {"http://", "https://", "//fonts", "@import"}) EXPECT_EQ(page.body.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.body.find("<script src=\"/card.js\"></script>"), std::string::npos);
}

TEST_F(SandboxCardPages, PayReportsSuccessAndDeclineReportsFailureLeavingItUnpaid)
{
    auto declined = Create("Gems", 1);
    auto decline = Form("/checkout/" + declined + "/decline");
    ASSERT_EQ(decline.status, 200);
    EXPECT_NE(decline.body.find(ReportOf("payment-failure", declined)), std::string::npos) << decline.body;
    EXPECT_EQ(decline.body.find("payment-success"), std::string::npos);
    // Both result pages return to the game by themselves, or at once from their button.
    EXPECT_NE(decline.body.find("data-tovra-return-after=\"2\""), std::string::npos) << decline.body;
    EXPECT_NE(decline.body.find("data-tovra-dismiss"), std::string::npos);
    EXPECT_EQ(OrderStatus(declined), 404) << "a declined checkout has no order";

    auto paid = Create("Gems", 1);
    // Checked before paying, so the 200 at the end can only come from the pay form.
    EXPECT_EQ(OrderStatus(paid), 404);
    auto pay = Form("/checkout/" + paid + "/pay");
    ASSERT_EQ(pay.status, 200);
    EXPECT_NE(pay.body.find(ReportOf("payment-success", paid)), std::string::npos) << pay.body;
    EXPECT_NE(pay.body.find("data-tovra-return-after=\"2\""), std::string::npos) << pay.body;
    EXPECT_NE(pay.body.find("Gems &middot; 1.25 USD"), std::string::npos) << pay.body;
    EXPECT_NE(pay.body.find("<script src=\"/card.js\"></script>"), std::string::npos);
    EXPECT_EQ(OrderStatus(paid), 200);

    // The id has the right shape but was never handed out, so the 404 comes from the lookup and
    // not from a format check.
    EXPECT_EQ(Form("/checkout/chk_000000000000000000000000/decline").status, 404);
}

TEST_F(SandboxCardPages, ChannelSelectionOffersBothOptIns)
{
    auto page = client.Get("/pay/channel-selection");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
    EXPECT_NE(page.body.find("data-tovra-optin=\"TOVRA_PAY\""), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("data-tovra-optin=\"NATIVE_IAP\""), std::string::npos);
    EXPECT_NE(page.body.find("<script src=\"/card.js\"></script>"), std::string::npos);
}

TEST_F(SandboxCardPages, WebShopShowsItsPlayerAndItemsAndHelpHasItsClip)
{
    // The query is the player id p1 in angle brackets, percent-encoded. The server decodes it, and
    // the page must then write the brackets as entities.
    auto shop = client.Get("/webshop?user=%3Cp1%3E");
    ASSERT_EQ(shop.status, 200);
    EXPECT_NE(shop.body.find("<dd id=\"user\">&lt;p1&gt;</dd>"), std::string::npos) << shop.body;
    for (const char* item : {"Fistful of Potions", "Barrel of Potions", "Battle Pass", "Resource Shipment"})
        EXPECT_NE(shop.body.find(item), std::string::npos) << item;
    EXPECT_NE(shop.body.find("id=\"link-account\""), std::string::npos);

    auto help = client.Get("/help/video");
    ASSERT_EQ(help.status, 200);
    EXPECT_NE(help.body.find("id=\"clip\""), std::string::npos);
    EXPECT_NE(help.body.find("@keyframes"), std::string::npos);
}

TEST_F(SandboxCardPages, CardScriptPostsTheReportShapeToItsParent)
{
    auto script = client.Get("/card.js");
    ASSERT_EQ(script.status, 200);
    EXPECT_NE(script.contentType.find("javascript"), std::string::npos) << script.contentType;
    // The script is searched as text, not run. The attribute names are the ones the page tests
    // look for, so renaming one means changing the pages and the script together.
    for (const char* part : {"source: \"tovra-card\"", "parent.postMessage(message, \"*\")", "data-tovra-report", "data-tovra-optin",
                             "\"optin\"", "\"dismissed\"", "data-tovra-return-after"})
        EXPECT_NE(script.body.find(part), std::string::npos) << part;
    EXPECT_TRUE(sandbox.Calls().empty()) << "pages are not API calls";
}
