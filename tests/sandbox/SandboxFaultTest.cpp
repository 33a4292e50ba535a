/*
 * Checks how the sandbox misbehaves on demand: a FaultPlan set for a path changes, delays, drops,
 * cuts or pads the answers given there. A test sets a plan, calls the path through SandboxClient,
 * the engine's libcurl client or a raw socket, and compares what arrived with the plan and, in
 * places, with the statuses the sandbox recorded. A plan lasts for `times` calls, or until it is
 * replaced or cleared when `times` is left alone. Requests on `curl` are driven by PumpUntil in
 * the test's own thread.
 */
#include "sandbox/SandboxClient.h"
#include "sandbox/SandboxRoutes.h"

#include "support/HttpPump.h"

#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

using namespace Tovra::Testing;
using Tovra::Sandbox::FaultPlan;
using Tovra::Sandbox::Sandbox;
using namespace std::chrono_literals;

namespace {

class SandboxFaults : public ::testing::Test {
protected:
    SandboxReply Loyalty() const { return client.Post(LOYALTY, LoyaltyBody(), Bearer()); }
    std::string LoyaltyBody() const { return R"({"user":{"id":"player-1"}})"; }
    httplib::Headers Bearer() const { return SandboxClient::Bearer(sandbox.MintIdToken("player-1", "p1@example.com")); }
    SandboxReply Checkout() const { return client.Post(CHECKOUT, JsonRoutes().front().body, client.ApiKey()); }

    // The same call through the engine's libcurl client, which sees what a game would.
    std::unique_ptr<Tovra::Engine::HttpRequest> CurlCheckout()
    {
        auto request = std::make_unique<Tovra::Engine::HttpRequest>(curl, Tovra::Engine::HttpMethod::Post, sandbox.BaseUrl() + CHECKOUT);
        request->SetHeader("X-Tovra-Api-Key", sandbox.ApiKey());
        request->SetHeader("Content-Type", "application/json");
        request->SetBody(JsonRoutes().front().body);
        request->Send();
        // Failing this does not stop the test, so after 10 s the caller gets a request that is
        // still unfinished.
        EXPECT_TRUE(PumpUntil(
            curl, [&] { return request->IsDone(); }, 10s))
            << "the request never ended";
        return request;
    }

    // Everything the sandbox sends back for `request` on a connection of its own, read until it
    // closes (10 s at most); the request should ask for "Connection: close".
    std::string RawExchange(const std::string& request) const
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(sandbox.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string received;
        // A failed socket or connect, or a send that took only part of the request, skips the
        // reading and returns "". MSG_NOSIGNAL turns a write to a closed connection into an error;
        // otherwise SIGPIPE would end the whole test process.
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            // One deadline for the whole exchange: the time left is worked out anew in each round,
            // so an answer that trickles in cannot stretch it.
            auto until = std::chrono::steady_clock::now() + 10s;
            char buffer[4096];
            for (;;) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                pollfd ready{fd, POLLIN, 0};
                // poll gives 1 when there is something to read or the peer has closed, 0 on
                // timeout and -1 on error; the last two end the loop with what has arrived so far.
                if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
                ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
                // 0 is the normal end, the server closing the connection. On a connection kept
                // open the loop would wait for more, hence the "Connection: close" asked of
                // callers.
                if (got <= 0) break;
                received.append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (fd >= 0) ::close(fd);
        return received;
    }

    // The sandbox's own view in call order, which can differ from the client's: a dropped call is
    // recorded as 0, and a truncated one as 200 although the client reports an error.
    std::vector<int> RecordedStatuses() const
    {
        std::vector<int> statuses;
        for (const auto& call : sandbox.Calls()) statuses.push_back(call.status);
        return statuses;
    }

    static constexpr const char* LOYALTY = "/sdk/generate_loyalty_url";
    static constexpr const char* CHECKOUT = "/sdk/server/checkout_links/generate_quick_pay_url";

    // Members are destroyed in reverse order, so both clients are gone before the sandbox they
    // talk to.
    Sandbox sandbox;
    SandboxClient client{sandbox};
    Tovra::Engine::HttpClient curl;
};

} // namespace

TEST_F(SandboxFaults, StatusOverrideKeepsTheNormalBodyOrSendsTheGivenOne)
{
    FaultPlan unavailable;
    unavailable.status = 503;
    sandbox.SetFault(LOYALTY, unavailable);
    auto reply = Loyalty();
    EXPECT_EQ(reply.status, 503);
    // No body was given in the plan, so the usual loyalty answer comes with the 503.
    EXPECT_EQ(reply.Json().value("url", "").rfind(sandbox.BaseUrl() + "/loyalty?user=", 0), 0u) << reply.body;

    FaultPlan broken;
    broken.status = 500;
    broken.body = R"({"error":"internal"})";
    // Takes the place of the 503 plan, which has no count and would otherwise go on.
    sandbox.SetFault(LOYALTY, broken);
    reply = Loyalty();
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"internal"})");
    EXPECT_EQ(reply.contentType, "application/json");

    // Status 201 with a valid body: success for HTTP, failure for a client that wants exactly 200.
    FaultPlan created;
    created.status = 201;
    sandbox.SetFault(LOYALTY, created);
    EXPECT_EQ(Loyalty().status, 201);
}

TEST_F(SandboxFaults, FaultsCountDownPerPathAndAreRecordedWithTheirStatus)
{
    FaultPlan twice;
    twice.status = 503;
    twice.times = 2;
    sandbox.SetFault(LOYALTY, twice);
    EXPECT_EQ(Checkout().status, 200) << "another path is not affected";
    EXPECT_EQ(Loyalty().status, 503);
    EXPECT_EQ(Loyalty().status, 503);
    EXPECT_EQ(Loyalty().status, 200);
    // The checkout call, on another path, used up neither of the two 503s; the third loyalty call
    // finds the plan spent and is answered normally.
    EXPECT_EQ(RecordedStatuses(), (std::vector<int>{200, 503, 503, 200}));

    FaultPlan forever;
    forever.status = 502;
    sandbox.SetFault(LOYALTY, forever);
    // With `times` left at its default the plan does not run out; only ClearFaults brings the 200
    // back.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Loyalty().status, 502);
    sandbox.ClearFaults();
    EXPECT_EQ(Loyalty().status, 200);

    FaultPlan later = forever;
    sandbox.SetFault(LOYALTY, later);
    later.status = 504;
    sandbox.SetFault(LOYALTY, later);
    EXPECT_EQ(Loyalty().status, 504) << "a later plan replaces the earlier";
}

TEST_F(SandboxFaults, NoContentStatusSendsNoBodyAndKeepsTheConnectionUsable)
{
    // A client reads no body after a 204 or 304; one sent anyway would be read as the start of
    // the next answer on the kept connection, failing a request that had nothing wrong with it.
    for (int status : {204, 304}) {
        SCOPED_TRACE(status);
        FaultPlan empty;
        empty.status = status;
        // Given on purpose, to show that the status wins over the plan's body.
        empty.body = R"({"ignored":true})";
        empty.times = 1;
        sandbox.SetFault(CHECKOUT, empty);
        std::string body = JsonRoutes().front().body;
        // Written by hand because an HTTP client would not show stray bytes behind a 204 or 304.
        // Content-Length must match the body exactly, or the server would wait for more or stop
        // reading early.
        std::string wire = RawExchange("POST " + std::string(CHECKOUT) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                       + "X-Tovra-Api-Key: " + sandbox.ApiKey() + "\r\nContent-Type: application/json\r\n"
                                       + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        // The trailing space makes sure the whole status code is matched.
        EXPECT_TRUE(wire.starts_with("HTTP/1.1 " + std::to_string(status) + " ")) << wire;
        auto headEnd = wire.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos) << wire;
        // The blank line that ends the head is four bytes long; whatever follows it would be a
        // body.
        EXPECT_EQ(wire.substr(headEnd + 4), "") << "bytes after the head of a " << status;

        // The raw exchange used up the single fault, so it is set again for libcurl.
        sandbox.SetFault(CHECKOUT, empty);
        auto answered = CurlCheckout();
        EXPECT_EQ(answered->ResponseCode(), status);
        // Goes through the same `curl` object, which may reuse the connection; leftover bytes from
        // the empty answer would spoil this one.
        auto next = CurlCheckout();
        EXPECT_EQ(next->Result(), Tovra::Engine::HttpResult::Success) << next->Error();
    }
}

TEST_F(SandboxFaults, DelayHoldsTheAnswerBack)
{
    FaultPlan slow;
    slow.delay = 300ms;
    slow.times = 1;
    sandbox.SetFault(LOYALTY, slow);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Loyalty().status, 200);
    // Only a lower bound, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(SandboxFaults, TeardownDoesNotWaitForADelayedAnswer)
{
    // Started outside the inner block and read after it, so the time includes the destructor of
    // `slow`. Waiting out the 60 s delay would go far past the 10 s limit.
    auto start = std::chrono::steady_clock::now();
    {
        Sandbox slow;
        FaultPlan plan;
        plan.delay = 60s;
        slow.SetFault(LOYALTY, plan);
        // The engine's client does not block, unlike SandboxClient, whose call would not return
        // while the answer is held back.
        auto request = std::make_unique<Tovra::Engine::HttpRequest>(curl, Tovra::Engine::HttpMethod::Post, slow.BaseUrl() + LOYALTY);
        request->SetHeader("Authorization", "Bearer " + slow.MintIdToken("player-1", "p1@example.com"));
        request->SetBody(LoyaltyBody());
        request->Send();
        // The request must have reached the sandbox before teardown, or no answer would be
        // pending. A wait of 0 ms only asks, leaving the pump free to move the request along.
        ASSERT_TRUE(PumpUntil(
            curl, [&] { return slow.WaitForArrivals(1, 0ms); }, 10s));
        // Still unanswered, so the closing brace really does tear down a sandbox that is holding
        // an answer back.
        ASSERT_FALSE(request->IsDone());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(SandboxFaults, DroppedConnectionReachesTheClientAsAConnectionErrorWithoutStatus)
{
    FaultPlan drop;
    drop.dropConnection = true;
    drop.times = 1;
    sandbox.SetFault(CHECKOUT, drop);

    auto request = CurlCheckout();
    EXPECT_EQ(request->Result(), Tovra::Engine::HttpResult::ConnectionError) << request->Error();
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_TRUE(request->Body().empty());
    // The call is recorded although no status was ever sent, hence the 0.
    ASSERT_EQ(RecordedStatuses(), std::vector<int>{0});
    EXPECT_TRUE(sandbox.CheckoutIds().empty()) << "a dropped call did nothing";

    // The single fault is spent, so the same client must succeed again without any reset.
    auto again = CurlCheckout();
    EXPECT_EQ(again->Result(), Tovra::Engine::HttpResult::Success) << again->Error();
}

TEST_F(SandboxFaults, TruncatedBodyStopsHalfwayAndReachesTheClientAsAnError)
{
    auto normal = CurlCheckout();
    ASSERT_EQ(normal->Result(), Tovra::Engine::HttpResult::Success);
    // Measured before the fault is set. It also holds for the next answer, because ids have a
    // fixed length and the base URL stays the same.
    std::size_t fullLength = normal->Body().size();

    FaultPlan truncate;
    truncate.truncateBody = true;
    sandbox.SetFault(CHECKOUT, truncate);
    auto cut = CurlCheckout();
    EXPECT_EQ(cut->Result(), Tovra::Engine::HttpResult::ConnectionError) << cut->Error();
    // The head arrives whole with its 200, so the status alone does not tell a client that the
    // body was cut.
    EXPECT_EQ(cut->ResponseCode(), 200);
    // Integer division rounds down: 121 bytes would be cut to 60.
    EXPECT_EQ(cut->Body().size(), fullLength / 2);
    EXPECT_EQ(cut->Body().rfind("{\"url\":\"" + sandbox.BaseUrl() + "/checkout/chk_", 0), 0u) << cut->Body();
    EXPECT_TRUE(nlohmann::json::parse(cut->Body(), nullptr, false).is_discarded());

    auto viaHttplib = Checkout();
    EXPECT_NE(viaHttplib.error, httplib::Error::Success);
    // The normal call, the cut one and the one through httplib; truncation leaves the recorded
    // status alone.
    EXPECT_EQ(RecordedStatuses(), (std::vector<int>{200, 200, 200}));
}

TEST_F(SandboxFaults, NonJsonAndLargeBodiesAnswer200)
{
    FaultPlan garbage;
    garbage.nonJsonBody = true;
    garbage.times = 1;
    sandbox.SetFault(LOYALTY, garbage);
    auto reply = client.Post(LOYALTY, LoyaltyBody(), Bearer());
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.body.empty());
    EXPECT_TRUE(reply.Json().is_discarded()) << reply.body;

    FaultPlan large;
    // 3 MiB, or 3145728 bytes, is the size of the whole body: the pad member fills what the real
    // answer leaves over.
    large.largeBodyBytes = 3 * 1024 * 1024;
    sandbox.SetFault(CHECKOUT, large);
    reply = Checkout();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.size(), large.largeBodyBytes);
    auto json = reply.Json();
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.value("url", ""), sandbox.BaseUrl() + "/checkout/" + json.value("id", "")) << "the real answer, padded";
    EXPECT_EQ(json["pad"].get<std::string>().find_first_not_of('x'), std::string::npos);

    // Through libcurl too: the whole body arrives.
    auto request = CurlCheckout();
    // The plan has no count, so it applies to this second call as well.
    EXPECT_EQ(request->Result(), Tovra::Engine::HttpResult::Success) << request->Error();
    EXPECT_EQ(request->Body().size(), large.largeBodyBytes);
}

// A fault stands in for what the route would answer a caller it accepts; one without the key
// gets the route's own 401, and does not use up a fault meant for the next real call.
TEST_F(SandboxFaults, ACallerWithoutTheKeyGetsTheRoutesRefusalNeverTheFault)
{
    // Runs while `cases` is being built, before a fault is set, because it needs a real checkout
    // to pay for.
    auto paid = [&] {
        std::string id = Checkout().Json().value("id", "");
        EXPECT_TRUE(sandbox.MarkPaid(id));
        return "/sdk/checkout_links/order/" + id;
    };
    struct Case {
        std::string path;
        std::string body;
        httplib::Headers key;
    };
    const std::vector<Case> cases = {
        {CHECKOUT, JsonRoutes().front().body, client.ApiKey()},
        {LOYALTY, LoyaltyBody(), Bearer()},
        {paid(), "", client.ApiKey()},
        {"/api/v1/identities/", R"({"identifier":"device-1","traits":[]})", {{"X-Environment-Key", sandbox.FlagsmithKey()}}},
    };
    // An answer no route would give by itself, so receiving it proves that the fault replied.
    const std::string fake = R"({"url":"http://attacker.example/checkout","id":"chk_fake"})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FaultPlan plan;
        plan.status = 200;
        plan.body = fake;
        plan.times = 1;
        sandbox.SetFault(c.path, plan);
        // One caller sends no key at all, the other sends the right header with a wrong value; the
        // header's name is taken from the case's real key.
        for (const auto& wrong : {httplib::Headers{}, httplib::Headers{{c.key.begin()->first, "not-the-key"}}}) {
            auto refused = client.Post(c.path, c.body, wrong);
            EXPECT_EQ(refused.status, 401) << refused.body;
            EXPECT_EQ(refused.Json().value("error", ""), "unauthorized") << refused.body;
        }
        // The plan covers one call only. Had either refusal used it up, the route's real answer
        // would come back here instead of the fake one.
        auto faulted = client.Post(c.path, c.body, c.key);
        EXPECT_EQ(faulted.status, 200);
        EXPECT_EQ(faulted.body, fake) << "the fault still waits for a caller with the key";
    }
}
