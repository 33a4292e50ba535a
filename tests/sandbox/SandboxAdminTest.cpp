/*
 * Drives the sandbox's admin routes over HTTP and checks what they change, what they refuse and
 * who may call them. The fixture starts a sandbox for each test, and its probe request shows
 * whether a fault is in force: 200 means none, while 418 or an unparsable body means the one just
 * set was applied. Refusal tests send bad requests first and probe afterwards, so a request that
 * was answered with an error but still took effect would show. The last test runs its own sandbox,
 * reachable from outside loopback.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

using namespace Tovra::Testing;
using Tovra::Sandbox::Sandbox;
using Tovra::Sandbox::SandboxConfig;

namespace {

constexpr const char* LOYALTY = "/sdk/generate_loyalty_url";

class SandboxAdmin : public ::testing::Test {
protected:
    // The probe goes to the path that the tests' faults name and carries a freshly minted token,
    // so without a fault it succeeds. It also adds an entry to the sandbox's recorded calls, which
    // the first test counts.
    SandboxReply Loyalty() const
    {
        return client.Post(LOYALTY, R"({"user":{"id":"player-1"}})",
                           SandboxClient::Bearer(sandbox.MintIdToken("player-1", "p1@example.com")));
    }

    // Declared before the client, which is built from it: members are initialised in this order
    // and destroyed in reverse.
    Sandbox sandbox;
    SandboxClient client{sandbox};
};

// An IPv4 address of this machine that is not loopback, or "" when it has none.
std::string OutsideAddress()
{
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return {};
    std::string found;
    for (auto* entry = interfaces; entry && found.empty(); entry = entry->ifa_next) {
        // An interface may have no address at all, and the cast below is valid only for AF_INET
        // entries.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        auto address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &address, text, sizeof(text))) found = text;
    }
    ::freeifaddrs(interfaces);
    return found;
}

} // namespace

TEST_F(SandboxAdmin, SetsAndClearsFaultsAndPaysCheckoutsWithoutBeingRecorded)
{
    // With times 1 the fault answers one request: the first probe gets 418 and the second is back
    // to 200.
    auto set = client.Post("/__admin/fault", R"({"path":"/sdk/generate_loyalty_url","status":418,"body":"teapot","times":1})");
    ASSERT_EQ(set.status, 200) << set.body;
    auto reply = Loyalty();
    EXPECT_EQ(reply.status, 418);
    EXPECT_EQ(reply.body, "teapot");
    EXPECT_EQ(Loyalty().status, 200);

    ASSERT_EQ(client.Post("/__admin/fault", R"({"path":"/sdk/generate_loyalty_url","nonJson":true})").status, 200);
    EXPECT_TRUE(Loyalty().Json().is_discarded());
    EXPECT_EQ(client.Post("/__admin/clear-faults", "").status, 200);
    EXPECT_EQ(Loyalty().status, 200);

    // The id in this reply is the checkout that the admin route marks as paid; the order route
    // then answers 200 for it.
    auto checkout = client.Post(JsonRoutes().front().path, JsonRoutes().front().body, client.ApiKey()).Json();
    std::string id = checkout.value("id", "");
    EXPECT_EQ(client.Post("/__admin/paid/" + id, "").status, 200);
    auto order = httplib::Client("127.0.0.1", sandbox.Port()).Post("/sdk/checkout_links/order/" + id, client.ApiKey(), httplib::Params{});
    ASSERT_TRUE(order);
    EXPECT_EQ(order->status, 200);
    auto unknown = client.Post("/__admin/paid/chk_unknown", "");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.Json().value("error", ""), "not_found");
    EXPECT_EQ(client.Post("/__admin/nothing-here", "").status, 404);

    for (const auto& call : sandbox.Calls()) EXPECT_EQ(call.path.rfind("/__admin", 0), std::string::npos) << call.path;
    // Four probes, one checkout and one order make six; the admin posts in between add nothing.
    EXPECT_EQ(sandbox.Calls().size(), 6u);
}

TEST_F(SandboxAdmin, RefusesFaultsItCannotReadAndSaysWhy)
{
    struct Case {
        const char* body;
        const char* mentions;
    };
    // Each body breaks one rule, and the message must name the offending member. Wrong types are
    // refused, not converted ("500" is no status), and so are out-of-range numbers. The last case
    // shows that a misspelt member is an error too, so a typo cannot quietly set a different
    // fault.
    for (const Case& c : {
             Case{"not json", "JSON object"},
             Case{R"(["/sdk/generate_loyalty_url"])", "JSON object"},
             Case{R"({"status":500})", "path"},
             Case{R"({"path":""})", "path"},
             Case{R"({"path":"sdk/no-slash"})", "path"},
             Case{R"({"path":"/x","status":"500"})", "status"},
             Case{R"({"path":"/x","status":99})", "status"},
             Case{R"({"path":"/x","body":5})", "body"},
             Case{R"({"path":"/x","delayMs":-1})", "delayMs"},
             Case{R"({"path":"/x","delayMs":3600000})", "delayMs"},
             Case{R"({"path":"/x","drop":"yes"})", "drop"},
             Case{R"({"path":"/x","truncate":1})", "truncate"},
             Case{R"({"path":"/x","nonJson":null})", "nonJson"},
             Case{R"({"path":"/x","largeBytes":-5})", "largeBytes"},
             Case{R"({"path":"/x","largeBytes":1e12})", "largeBytes"},
             Case{R"({"path":"/x","times":-2})", "times"},
             Case{R"({"path":"/x","delay":100})", "unknown member delay"},
         }) {
        SCOPED_TRACE(c.body);
        auto reply = client.Post("/__admin/fault", c.body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_NE(reply.Json().value("message", "").find(c.mentions), std::string::npos) << reply.body;
    }
    EXPECT_EQ(Loyalty().status, 200) << "no refused fault took effect";
}

// A browser on this machine is a loopback client, so what it sends for a page of another
// origin (or for a page whose name resolves to 127.0.0.1) must be told apart: only a JSON
// request with this run's secret, to our own address and from no other origin, steers anything.
TEST_F(SandboxAdmin, TakesOnlyJsonWithTheRunsSecretFromNoOtherOrigin)
{
    const std::string port = std::to_string(sandbox.Port());
    // The same body with a times count is accepted at the end of this test, so each refusal comes
    // from the headers or the content type.
    const std::string fault = R"({"path":"/sdk/generate_loyalty_url","status":418,"body":"teapot"})";
    const httplib::Headers secret{{"X-Tovra-Admin-Secret", sandbox.AdminSecret()}};
    // Takes the headers by value, so the shared secret set stays unchanged from case to case.
    auto with = [&](httplib::Headers headers, std::initializer_list<std::pair<const std::string, std::string>> more) {
        headers.insert(more.begin(), more.end());
        return headers;
    };
    struct Case {
        const char* what;
        httplib::Headers headers;
        const char* contentType;
        int status;
    };
    // The first two cases are wrong in both origin and content type and expect 403, so the origin
    // decides before the type does. 415 is left for requests whose secret and origin pass.
    const std::vector<Case> refused = {
        {"a no-cors text/plain post from another site",
         {{"Origin", "http://shop.example"}, {"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}},
         "text/plain",
         403},
        {"the same with the secret", with(secret, {{"Origin", "http://shop.example"}, {"Sec-Fetch-Site", "cross-site"}}), "text/plain",
         403},
        {"another port of loopback", with(secret, {{"Origin", "http://127.0.0.1:1"}, {"Sec-Fetch-Site", "same-site"}}), "application/json",
         403},
        {"another origin the browser does not name", with(secret, {{"Origin", "http://127.0.0.1:1"}}), "application/json", 403},
        {"an opaque origin", with(secret, {{"Origin", "null"}}), "application/json", 403},
        {"a name that resolves to loopback", with(secret, {{"Host", "rebound.example:" + port}}), "application/json", 403},
        {"no secret", {}, "application/json", 403},
        {"a wrong secret", {{"X-Tovra-Admin-Secret", "guess"}}, "application/json", 403},
        {"text/plain with the secret", secret, "text/plain", 415},
        {"a form with the secret", secret, "application/x-www-form-urlencoded", 415},
        {"no content type with the secret", secret, "", 415},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // A plain client sends the headers of the case as they are; httplib fills in Host only
        // where the case gives none.
        httplib::Client raw("127.0.0.1", sandbox.Port());
        auto reply = raw.Post("/__admin/fault", c.headers, fault, c.contentType);
        ASSERT_TRUE(reply) << httplib::to_string(reply.error());
        EXPECT_EQ(reply->status, c.status) << reply->body;
        // A refusal must not hand the secret to a caller who lacks it.
        EXPECT_EQ(reply->body.find(sandbox.AdminSecret()), std::string::npos);
    }
    EXPECT_EQ(Loyalty().status, 200) << "no refused request set a fault";

    httplib::Client own("127.0.0.1", sandbox.Port());
    for (const char* origin : {"http://127.0.0.1:", "http://localhost:"}) {
        // Both loopback names count as our own origin when the port matches. The probe below uses
        // up the single fault, so the second name starts without one.
        auto accepted = own.Post("/__admin/fault", with(secret, {{"Origin", origin + port}, {"Sec-Fetch-Site", "same-origin"}}),
                                 R"({"path":"/sdk/generate_loyalty_url","status":418,"body":"teapot","times":1})", "application/json");
        ASSERT_TRUE(accepted);
        EXPECT_EQ(accepted->status, 200) << origin << " " << accepted->body;
        EXPECT_EQ(Loyalty().status, 418) << origin;
    }
}

TEST(SandboxAdminAccess, AnswersLoopbackClientsOnly)
{
    std::string outside = OutsideAddress();
    if (outside.empty()) GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
    SandboxConfig config;
    // Listening on every interface makes the outside address reachable; a connection to it from
    // this machine does not arrive from 127.0.0.1.
    config.host = "0.0.0.0";
    Sandbox sandbox(config);

    httplib::Client remote(outside, sandbox.Port());
    remote.set_connection_timeout(10);
    remote.set_read_timeout(10);
    // The last path names a checkout that does not exist, yet 403 is expected, not the 404 a
    // loopback caller gets for an unknown id.
    for (const char* path : {"/__admin/clear-faults", "/__admin/fault", "/__admin/paid/chk_x"}) {
        SCOPED_TRACE(path);
        auto reply = remote.Post(path, R"({"path":"/sdk/generate_loyalty_url","status":500})", "application/json");
        ASSERT_TRUE(reply) << httplib::to_string(reply.error());
        EXPECT_EQ(reply->status, 403);
        EXPECT_EQ(nlohmann::json::parse(reply->body, nullptr, false).value("error", ""), "forbidden");
    }
    SandboxClient local(sandbox);
    auto api = local.Post(LOYALTY, R"({"user":{"id":"p"}})", SandboxClient::Bearer(sandbox.MintIdToken("p", "p@example.com")));
    EXPECT_EQ(api.status, 200) << "the refused fault was not set";
    EXPECT_EQ(local.Post("/__admin/clear-faults", "").status, 200);
}
