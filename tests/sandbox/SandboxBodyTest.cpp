/*
 * Sends broken, incomplete and out-of-range bodies to the sandbox's JSON routes and checks that
 * they are refused with a 400 whose message names the trouble. The parameterized tests run for
 * each entry of JsonRoutes(): Send() attaches the credential the route wants, so that a refusal is
 * about the body, and ExpectBadRequest() checks the answer's shape. A separate test tries prices
 * and quantities on the server checkout.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include <gtest/gtest.h>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;

namespace {

nlohmann::json::json_pointer Pointer(std::string dotted)
{
    // "user.id" becomes "/user/id": each dot opens a level, so a member whose own name holds a dot
    // cannot be reached this way.
    for (char& c : dotted)
        if (c == '.') c = '/';
    return nlohmann::json::json_pointer("/" + dotted);
}

class SandboxBodies : public ::testing::TestWithParam<RouteCase> {
protected:
    // The route's body as a client would send it, with the right credential for the route.
    SandboxReply Send(const std::string& body) const
    {
        const auto& route = GetParam();
        httplib::Headers headers;
        // A route with neither kind of credential is sent without extra headers.
        if (route.auth == RouteAuth::ApiKey) headers = client.ApiKey();
        if (route.auth == RouteAuth::Bearer) headers = SandboxClient::Bearer(sandbox.MintIdToken("player-1", "p1@example.com"));
        return client.Post(route.path, body, headers);
    }

    static void ExpectBadRequest(const SandboxReply& reply, const std::string& mentions)
    {
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_EQ(reply.contentType, "application/json");
        auto json = reply.Json();
        // Json() gives a discarded value for a body that does not parse, and value() throws on
        // anything but an object, so this check must come first.
        ASSERT_TRUE(json.is_object()) << reply.body;
        EXPECT_EQ(json.value("error", ""), "bad_request");
        EXPECT_NE(json.value("message", "").find(mentions), std::string::npos) << reply.body;
    }

    Sandbox sandbox;
    // Keeps a reference to sandbox, so it has to be declared after it.
    SandboxClient client{sandbox};
};

} // namespace

TEST_P(SandboxBodies, RefusesBodiesThatAreNotJsonObjects)
{
    struct Case {
        const char* body;
        const char* mentions;
    };
    // The first three do not parse at all; the last three are valid JSON of the wrong type and
    // need the other message.
    for (const Case& c : {Case{"", "not JSON"}, Case{"{\"user\":", "not JSON"}, Case{"user=player-1", "not JSON"},
                          Case{"[]", "JSON object"}, Case{"\"text\"", "JSON object"}, Case{"null", "JSON object"}}) {
        SCOPED_TRACE(c.body);
        ExpectBadRequest(Send(c.body), c.mentions);
    }
}

TEST_P(SandboxBodies, NamesEachRequiredMemberThatIsMissingEmptyOrNotText)
{
    const auto full = nlohmann::json::parse(BodyFor(GetParam(), sandbox));
    // Without this baseline a 400 below could come from a body that was wrong from the start.
    ASSERT_EQ(Send(full.dump()).status, 200) << "the complete body must pass";
    for (const auto& member : GetParam().required) {
        SCOPED_TRACE(member);
        auto pointer = Pointer(member);
        auto removed = full;
        // For "/user/id" this erases "id" from the object at "/user"; for a top-level member the
        // parent is the whole document.
        removed[pointer.parent_pointer()].erase(pointer.back());
        ExpectBadRequest(Send(removed.dump()), member);
        for (const nlohmann::json& wrong : {nlohmann::json(""), nlohmann::json(7), nlohmann::json::object()}) {
            auto replaced = full;
            replaced[pointer] = wrong;
            ExpectBadRequest(Send(replaced.dump()), member);
        }
    }
    // A parent that is not an object at all is as missing as its member.
    auto flattened = full;
    // Runs for each route, so a route added to JsonRoutes() must require user.id or this check
    // fails.
    flattened["user"] = "player-1";
    ExpectBadRequest(Send(flattened.dump()), "user.id");
}

// GoogleTest needs unique names of letters, digits and underscores from RouteName().
INSTANTIATE_TEST_SUITE_P(Routes, SandboxBodies, ::testing::ValuesIn(JsonRoutes()), [](const auto& info) { return RouteName(info.param); });

TEST(SandboxBodyLimits, ServerCheckoutRefusesPricesAndQuantitiesItCannotTotal)
{
    Sandbox sandbox;
    SandboxClient client(sandbox);
    const std::string path = "/sdk/server/checkout_links/generate_quick_pay_url";
    struct Case {
        const char* item;
        int status;
    };
    for (const Case& c : {
             Case{R"({"id":"a","pricePerItem":"0.99","quantity":3})", 200},
             Case{R"({"id":"a","pricePerItem":"10","quantity":1})", 200},
             Case{R"({"id":"a","pricePerItem":2.5})", 200},
             Case{R"({"id":"a"})", 200},
             Case{R"({"id":"a","pricePerItem":"0.999"})", 400},
             Case{R"({"id":"a","pricePerItem":"-1.00"})", 400},
             Case{R"({"id":"a","pricePerItem":"1,99"})", 400},
             Case{R"({"id":"a","pricePerItem":"1."})", 400},
             Case{R"({"id":"a","pricePerItem":"99999999999"})", 400},
             Case{R"({"id":"a","pricePerItem":true})", 400},
             Case{R"({"id":"a","quantity":0})", 400},
             Case{R"({"id":"a","quantity":1.5})", 400},
             Case{R"({"id":"a","quantity":"2"})", 400},
             Case{R"({"id":"a","quantity":10000001})", 400},
         }) {
        SCOPED_TRACE(c.item);
        // The item is spliced in as text, so the numbers reach the server spelled just as in the
        // table.
        auto reply = client.Post(path, std::string(R"({"user":{"id":"p"},"item":)") + c.item + "}", client.ApiKey());
        EXPECT_EQ(reply.status, c.status) << reply.body;
        // The "item." prefix shows that the refusal is about the item and not about the user.
        if (c.status == 400) {
            EXPECT_NE(reply.body.find("item."), std::string::npos) << reply.body;
        }
    }
}
