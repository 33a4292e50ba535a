/*
 * Follows a purchase from the checkout endpoints to the finished order. A checkout starts on the
 * server route with the API key or on the client route with a player's token, is paid by MarkPaid
 * or by posting the page's pay form, and is then read through the order route. Around that path
 * the tests cover the catalogue, the order and forgetting of checkouts, unknown ids, and the
 * values that other routes hash or escape.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include <gtest/gtest.h>

#include <regex>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;

namespace {

// The server route takes the whole item, price included, from its body; the client route takes
// only an item_id and the price comes from the catalogue.
constexpr const char* SERVER_CHECKOUT = "/sdk/server/checkout_links/generate_quick_pay_url";
constexpr const char* CLIENT_CHECKOUT = "/sdk/client/checkout_links/generate_quick_pay_url";

// The system clock, because the result is compared with the order's timeMillis; a steady clock has
// no epoch in common with it.
long long NowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class SandboxCheckout : public ::testing::Test {
protected:
    // A client-side checkout for a catalogue item; its (url, id).
    std::pair<std::string, std::string> BuyFromCatalogue(const std::string& itemId)
    {
        // The raw string stops right after the opening quote of item_id and the last piece closes
        // it. The id is pasted in unescaped, so it must hold no quotes or backslashes.
        auto reply = client.Post(CLIENT_CHECKOUT, R"({"user":{"id":"player-1"},"shop_handle":"demo","item_id":")" + itemId + "\"}",
                                 SandboxClient::Bearer(sandbox.MintIdToken("player-1", "p1@example.com")));
        EXPECT_EQ(reply.status, 200) << reply.body;
        auto json = reply.Json();
        return {json.value("url", ""), json.value("id", "")};
    }

    SandboxReply Order(const std::string& id) const
    {
        // The store sends an empty form, not JSON.
        auto connection = httplib::Client("127.0.0.1", sandbox.Port());
        auto result = connection.Post("/sdk/checkout_links/order/" + id, client.ApiKey(), httplib::Params{});
        SandboxReply reply;
        // Set before the result is tested, so a failed connection reads as its error with status 0
        // and not as a missing order.
        reply.error = result.error();
        if (result)
            reply = SandboxReply{result.error(), result->status, result->body, result->get_header_value("Content-Type"),
                                 result->get_header_value("Location")};
        return reply;
    }

    // The path of a URL on the sandbox.
    std::string PathOf(const std::string& url) const
    {
        // rfind with position 0 is a starts-with test. It does not stop the test on failure, and
        // substr throws if the URL is shorter than the base.
        EXPECT_EQ(url.rfind(sandbox.BaseUrl(), 0), 0u) << url;
        return url.substr(sandbox.BaseUrl().size());
    }

    Sandbox sandbox;
    SandboxClient client{sandbox};
};

} // namespace

TEST_F(SandboxCheckout, ServerCheckoutHasNoOrderUntilPaidThenTheOrderEchoesTheItem)
{
    // The first entry of JsonRoutes has to remain the server checkout, as the item and the total
    // below depend on its body: three barrel_of_potions at 4.99.
    auto reply = client.Post(SERVER_CHECKOUT, JsonRoutes().front().body, client.ApiKey());
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto link = reply.Json();
    std::string id = link.value("id", "");
    // regex_match must cover the whole id: the prefix and exactly 24 lowercase hex digits.
    EXPECT_TRUE(std::regex_match(id, std::regex("chk_[0-9a-f]{24}"))) << id;
    EXPECT_EQ(link.value("url", ""), sandbox.BaseUrl() + "/checkout/" + id);
    EXPECT_EQ(sandbox.CheckoutIds(), std::vector<std::string>{id});

    auto unpaid = Order(id);
    EXPECT_EQ(unpaid.status, 404);
    EXPECT_EQ(unpaid.Json().value("error", ""), "not_found");

    // The two readings bracket the payment, so the order's time must fall between them, both ends
    // included.
    long long before = NowMillis();
    ASSERT_TRUE(sandbox.MarkPaid(id));
    long long after = NowMillis();
    auto paid = Order(id);
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(paid.contentType, "application/json");
    auto order = paid.Json();
    EXPECT_EQ(order.value("id", ""), id);
    EXPECT_EQ(order.value("currency", ""), "USD");
    // Indexing a missing key inserts a null, whose size is 0, so this stops the test before
    // items[0] is read.
    ASSERT_EQ(order["items"].size(), 1u);
    // ordered_json keeps its members in insertion order and compares them in that order, so the
    // sequence of the fields is checked along with their values.
    EXPECT_EQ(
        order["items"][0],
        nlohmann::ordered_json::parse(R"({"id":"barrel_of_potions","pricePerItem":"4.99","quantity":3,)"
                                      R"("imageUrl":"https://img.example/b.png","name":"Barrel of Potions","description":"A barrel"})"));
    // A reference into `order`, still read after the second MarkPaid to show that the first
    // payment time was kept.
    const auto& summary = order["paymentSummary"];
    // 3 x 4.99 = 14.97, sent as a string like the tax and the time.
    EXPECT_EQ(summary.value("total", ""), "14.97");
    EXPECT_EQ(summary.value("tax", ""), "0");
    ASSERT_TRUE(summary["timeMillis"].is_string());
    long long paidAt = std::stoll(summary["timeMillis"].get<std::string>());
    EXPECT_GE(paidAt, before);
    EXPECT_LE(paidAt, after);

    // Paying again changes nothing, and the order still needs the key.
    EXPECT_TRUE(sandbox.MarkPaid(id));
    EXPECT_EQ(Order(id).Json()["paymentSummary"]["timeMillis"], summary["timeMillis"]);
    auto keyless = httplib::Client("127.0.0.1", sandbox.Port()).Post("/sdk/checkout_links/order/" + id, httplib::Params{});
    ASSERT_TRUE(keyless);
    EXPECT_EQ(keyless->status, 401);

    // Some backends send the amounts as numbers; the switch makes the sandbox one of them.
    sandbox.SetOrderAmountsAsNumbers(true);
    // Plain auto copies the summary out, since the parsed document is a temporary that is gone
    // after this statement.
    auto numeric = Order(id).Json()["paymentSummary"];
    // Doubles are compared exactly, so a total with a rounding tail such as 14.970000000000001
    // would fail.
    EXPECT_EQ(numeric["total"], 14.97);
    EXPECT_EQ(numeric["tax"], 0);
    EXPECT_EQ(numeric["timeMillis"], paidAt);
}

TEST_F(SandboxCheckout, PageShowsTheItemAndItsPayFormPaysTheOrder)
{
    auto [url, id] = BuyFromCatalogue("battle_pass");
    auto page = client.Get(PathOf(url));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
    EXPECT_NE(page.body.find("Battle Pass"), std::string::npos);
    std::smatch form;
    // Group 1 captures the form's address. A dot does not match a line break, so the form and its
    // Pay button must stand on one line. The match points into page.body, which therefore has to
    // stay alive while `form` is used.
    ASSERT_TRUE(std::regex_search(page.body, form, std::regex(R"re(<form method="post" action="([^"]+)">.*>Pay [^<]*</button>)re"))) << page.body;
    EXPECT_EQ(form[1].str(), "/checkout/" + id + "/pay");
    // Opening the page must not pay for anything.
    EXPECT_EQ(Order(id).status, 404);

    // Posts to the address found in the page instead of one built here, so the page's own form is
    // what gets proven.
    auto paid = httplib::Client("127.0.0.1", sandbox.Port()).Post(form[1].str(), httplib::Params{});
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, 200);
    EXPECT_NE(paid->body.find("Payment complete"), std::string::npos);

    auto order = Order(id).Json();
    EXPECT_EQ(order["items"][0].value("name", ""), "Battle Pass");
    EXPECT_EQ(order["paymentSummary"].value("total", ""), "9.99");
    EXPECT_EQ(client.Get(PathOf(url)).body.find("<form"), std::string::npos) << "a paid checkout offers no second payment";
    // The three are the checkout and the two order reads, the 404 included; the two page loads and
    // the pay form add none.
    EXPECT_EQ(sandbox.Calls().size(), 3u) << "pages are not API calls";
}

TEST_F(SandboxCheckout, CatalogueSellsFourItemsByIdAndNothingElse)
{
    struct Product {
        const char* id;
        const char* name;
        const char* price;
    };
    for (const Product& product :
         {Product{"fistful_of_potions", "Fistful of Potions", "0.99"}, Product{"barrel_of_potions", "Barrel of Potions", "4.99"},
          Product{"battle_pass", "Battle Pass", "9.99"}, Product{"small_resource_shipment_1", "Resource Shipment", "2.99"}}) {
        SCOPED_TRACE(product.id);
        auto [url, id] = BuyFromCatalogue(product.id);
        // The order route answers 404 before payment, so each item has to be paid before it can be
        // read.
        ASSERT_TRUE(sandbox.MarkPaid(id));
        auto item = Order(id).Json()["items"][0];
        EXPECT_EQ(item.value("id", ""), product.id);
        EXPECT_EQ(item.value("name", ""), product.name);
        EXPECT_EQ(item.value("pricePerItem", ""), product.price);
        // The request names no quantity, so 1 is the route's own choice; the default of 0 makes a
        // missing member fail.
        EXPECT_EQ(item.value("quantity", 0), 1);
    }
    auto unknown = client.Post(CLIENT_CHECKOUT, R"({"user":{"id":"player-1"},"item_id":"golden_potion"})",
                               SandboxClient::Bearer(sandbox.MintIdToken("player-1", "p1@example.com")));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.Json().value("error", ""), "not_found");
    // One for each product above; the refused item left no checkout behind.
    EXPECT_EQ(sandbox.CheckoutIds().size(), 4u);
}

TEST_F(SandboxCheckout, EachCheckoutGetsAFreshIdInCreationOrder)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(BuyFromCatalogue("battle_pass").second);
    // Comparing the vectors checks the order too, oldest first.
    EXPECT_EQ(sandbox.CheckoutIds(), ids);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
}

TEST(SandboxCheckoutBook, ForgetsTheLongestPaidFirstThenTheOldestWhenFull)
{
    // The limit goes in through the constructor, so this test builds its own sandbox instead of
    // using the fixture's.
    Tovra::Sandbox::SandboxConfig config;
    config.keptCheckouts = 3;
    Sandbox sandbox(config);
    SandboxClient client(sandbox);
    auto create = [&] {
        auto reply = client.Post(CLIENT_CHECKOUT, R"({"user":{"id":"player-1"},"item_id":"battle_pass"})",
                                 SandboxClient::Bearer(sandbox.MintIdToken("player-1", "p1@example.com")));
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.Json().value("id", "");
    };
    // Each declarator is finished before the next begins, so a is the oldest and c the newest, and
    // the book is now full. Paying b before a then sets payment order against creation order: d
    // pushes out b although a is older, e pushes out a, and f finds only unpaid c, d and e and
    // pushes out c.
    auto a = create(), b = create(), c = create();
    ASSERT_TRUE(sandbox.MarkPaid(b));
    ASSERT_TRUE(sandbox.MarkPaid(a));
    auto d = create();
    EXPECT_EQ(sandbox.CheckoutIds(), (std::vector<std::string>{a, c, d})) << "b was paid first";
    auto e = create();
    EXPECT_EQ(sandbox.CheckoutIds(), (std::vector<std::string>{c, d, e})) << "then a";
    auto f = create();
    EXPECT_EQ(sandbox.CheckoutIds(), (std::vector<std::string>{d, e, f})) << "none paid: the oldest goes";
    EXPECT_EQ(client.Get("/checkout/" + a).status, 404) << "a forgotten checkout reads as unknown";
    EXPECT_FALSE(sandbox.MarkPaid(c));
    EXPECT_EQ(client.Get("/checkout/" + f).status, 200);
}

TEST_F(SandboxCheckout, UnknownCheckoutsHaveNoPageNoPaymentAndNoOrder)
{
    // Well formed but never issued, so each refusal below comes from the lookup.
    EXPECT_FALSE(sandbox.MarkPaid("chk_000000000000000000000000"));
    EXPECT_EQ(client.Get("/checkout/chk_000000000000000000000000").status, 404);
    auto pay = httplib::Client("127.0.0.1", sandbox.Port()).Post("/checkout/chk_000000000000000000000000/pay", httplib::Params{});
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->status, 404);
    auto order = Order("chk_000000000000000000000000");
    EXPECT_EQ(order.status, 404);
    EXPECT_EQ(order.Json().value("error", ""), "not_found");
    EXPECT_EQ(client.Get("/nowhere").status, 404);
}

TEST_F(SandboxCheckout, CodeBecomesItsSha256ChallengeAndLinksEchoTheirs)
{
    // SHA-256("abc") in URL-safe base64 without padding.
    const std::string abcChallenge = "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0";
    std::string token = sandbox.MintIdToken("player-1", "p1@example.com");
    for (const auto& route : JsonRoutes()) {
        // Only the routes that answer a codeChallenge matter here. Those under /link_code/ return
        // the challenge they were sent, the others hash the code they were sent, so the bodies in
        // the route table must go on carrying "challenge-1" and "abc".
        if (route.answerMember != "codeChallenge") continue;
        SCOPED_TRACE(route.path);
        auto reply = client.Post(route.path, route.body, SandboxClient::Bearer(token));
        bool isLink = route.path.find("/link_code/") != std::string::npos;
        EXPECT_EQ(reply.Json().value("codeChallenge", ""), isLink ? "challenge-1" : abcChallenge);
    }
}

TEST_F(SandboxCheckout, LauncherUrlsEscapeTheirValuesAndTheirPagesEscapeThemAgain)
{
    // Holds the five characters that HTML escapes, plus a question mark and a hash, which have a
    // meaning in URLs.
    const std::string player = R"(<b>"Ann" & 'Bo'</b>?#)";
    nlohmann::json user = {{"id", player}, {"email", "a@example.com"}};
    std::string token = sandbox.MintIdToken("player-1", "p1@example.com");
    struct Case {
        std::string path;
        nlohmann::json body;
        httplib::Headers headers;
        std::string page;
    };
    for (const Case& c : {
             Case{"/sdk/generate_loyalty_url", {{"user", user}}, SandboxClient::Bearer(token), "/loyalty?user="},
             Case{"/sdk/launcher/payment/generate_add_to_cart_url",
                  {{"item", {{"id", "battle pass&x=1"}}}, {"user", user}},
                  SandboxClient::Bearer(token),
                  "/cart?item="},
             Case{"/sdk/server/generate_url", {{"user", user}, {"target", "DEFAULT"}}, client.ApiKey(), "/webshop?user="},
         }) {
        SCOPED_TRACE(c.path);
        auto reply = client.Post(c.path, c.body.dump(), c.headers);
        ASSERT_EQ(reply.status, 200) << reply.body;
        std::string path = PathOf(reply.Json().value("url", ""));
        EXPECT_EQ(path.rfind(c.page, 0), 0u) << path;
        // A raw hash would cut off the rest of the query as a fragment. The ampersand is not in
        // the set, since a query may use it between parameters.
        EXPECT_EQ(path.find_first_of("<>\" #", 1), std::string::npos) << path;

        auto page = client.Get(path);
        ASSERT_EQ(page.status, 200);
        // The server has undone the URL escaping by now, so the name must appear whole, this time
        // as HTML entities. The question mark and hash stay as they are because HTML gives them no
        // meaning.
        EXPECT_NE(page.body.find("&lt;b&gt;&quot;Ann&quot; &amp; &#39;Bo&#39;&lt;/b&gt;?#"), std::string::npos) << page.body;
        EXPECT_EQ(page.body.find("<b>"), std::string::npos) << "no markup from a request reaches the page";
        if (c.page == "/cart?item=") {
            // Had the ampersand gone into the URL unescaped, the item would have ended at "battle
            // pass" and x=1 would have become a parameter of its own.
            EXPECT_NE(page.body.find("battle pass&amp;x=1"), std::string::npos) << page.body;
        }
    }
}
