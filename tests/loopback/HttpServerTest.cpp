#include "support/BodyFlood.h"
#include "support/RawConnection.h"
#include "support/SlowClients.h"

#include <tovra/loopback/HttpServer.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;
using namespace Tovra::Testing;
using Tovra::Loopback::DataSink;
using Tovra::Loopback::HttpServer;
using Tovra::Loopback::Request;
using Tovra::Loopback::Response;

namespace {

constexpr std::size_t LIMIT = 64 * 1024;

HttpServer::Options Small()
{
    HttpServer::Options options;
    options.handlerThreads = 4;
    options.bodyLimit = LIMIT;
    options.refuse = [](Response& res, int, const std::string& message) { res.set_content("refused: " + message, "text/plain"); };
    return options;
}

httplib::Client ClientOf(int port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5s);
    return client;
}

} // namespace

// What a handler sees of a request: the decoded path and query, the raw target, headers by any
// case, the route's groups, the whole body and both ends' addresses; and what it answers.
TEST(LoopbackHttpServer, HandlersSeeTheRequestAndAnswerIt)
{
    HttpServer server(Small());
    server.Get("/items/([^/]+)", [](const Request& req, Response& res) {
        res.set_header("X-Seen", req.matches[1].str() + "|" + req.get_param_value("q") + "|" + req.target + "|" + req.get_header_value("x-CASE")
                                     + "|" + (req.remote_addr == "127.0.0.1" && req.local_port > 0 ? "local" : "?"));
        res.set_content("item", "text/plain");
    });
    server.Post("/echo", [](const Request& req, Response& res) {
        res.status = 201;
        res.set_content(req.body, req.get_header_value("Content-Type"));
    });
    server.set_pre_routing_handler([](const Request& req, Response& res) {
        if (req.path != "/blocked") return HttpServer::HandlerResponse::Unhandled;
        res.status = 403;
        return HttpServer::HandlerResponse::Handled;
    });
    int port = server.Listen("127.0.0.1", 0);
    RawConnection raw(port);
    ASSERT_TRUE(raw.Send("GET /items/a%20b?q=x+y%26z HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Case: kept\r\n\r\n"));
    auto item = raw.ReadUntil("item", 5s);
    EXPECT_TRUE(item.starts_with("HTTP/1.1 200")) << item;
    EXPECT_NE(item.find("X-Seen: a b|x y&z|/items/a%20b?q=x+y%26z|kept|local\r\n"), std::string::npos) << item;

    auto client = ClientOf(port);
    auto head = client.Head("/items/1");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());

    std::string body(LIMIT, 'b');
    auto echo = client.Post("/echo", body, "application/octet-stream");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->status, 201);
    EXPECT_EQ(echo->body, body);

    struct Case {
        const char* path;
        int status;
    };
    for (const Case& c : {Case{"/blocked", 403}, Case{"/nowhere", 404}, Case{"/items/1/more", 404}}) {
        auto reply = client.Get(c.path);
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->status, c.status) << c.path;
    }
    auto multipart = client.Post("/echo", "--x--", "multipart/form-data; boundary=x");
    ASSERT_TRUE(multipart);
    EXPECT_EQ(multipart->status, 415);
    EXPECT_EQ(multipart->body, "refused: multipart bodies are not accepted");
}

// Bodies past the limit are refused while they arrive, sized or chunked, and one no route reads
// is cut off; the server goes on answering.
TEST(LoopbackHttpServer, RefusesBodiesPastTheLimitEarly)
{
    HttpServer server(Small());
    std::atomic<int> taken{0};
    server.Post("/in", [&](const Request&, Response&) { ++taken; });
    int port = server.Listen("127.0.0.1", 0);
    BodyFlood::ExpectRefusedEarly(port, " /in HTTP/1.1\r\nHost: 127.0.0.1\r\n", 64 * 1024 * 1024);
    EXPECT_EQ(taken, 0);
    auto client = ClientOf(port);
    auto refused = client.Post("/in", std::string(LIMIT + 1, 'x'), "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(refused->body, "refused: the body is larger than 65536 bytes");
    auto fits = ClientOf(port).Post("/in", std::string(LIMIT, 'x'), "text/plain");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
    EXPECT_EQ(taken, 1);
}

// Provided answers: a chunked stream that waits between writes reaches the client as written, a
// sized one cut short leaves the client short, a hang-up sends nothing; and Stop ends a stream
// that is still open, telling its releaser it did not finish.
TEST(LoopbackHttpServer, ProvidedAnswersStreamAndStopEndsThem)
{
    HttpServer server(Small());
    std::promise<bool> released;
    server.Get("/stream", [&](const Request&, Response& res) {
        res.set_chunked_content_provider(
            "text/event-stream",
            [](std::size_t offset, DataSink& sink) {
                std::this_thread::sleep_for(5ms); // a provider that waits for its next message
                std::string line = "data: " + std::to_string(offset) + "\n\n";
                return sink.write(line.data(), line.size());
            },
            [&](bool whole) { released.set_value(whole); });
    });
    server.Get("/short", [](const Request&, Response& res) {
        res.set_content_provider(10, "text/plain", [](std::size_t, std::size_t, DataSink& sink) { return sink.write("12345", 5) && false; });
    });
    server.Get("/gone", [](const Request&, Response& res) { res.hang_up(); });
    int port = server.Listen("127.0.0.1", 0);

    RawConnection cut(port);
    ASSERT_TRUE(cut.Send("GET /short HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    auto shortAnswer = cut.ReadUntil("never", 5s);
    EXPECT_TRUE(shortAnswer.starts_with("HTTP/1.1 200")) << shortAnswer;
    EXPECT_NE(shortAnswer.find("Content-Length: 10"), std::string::npos);
    EXPECT_TRUE(shortAnswer.ends_with("\r\n\r\n12345")) << shortAnswer;
    RawConnection hungUp(port);
    ASSERT_TRUE(hungUp.Send("GET /gone HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(hungUp.ReadUntil("never", 5s), "");

    RawConnection stream(port);
    ASSERT_TRUE(stream.Send("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    auto start = stream.ReadUntil("data: 8", 5s);
    EXPECT_NE(start.find("Transfer-Encoding: chunked"), std::string::npos) << start;
    EXPECT_NE(start.find("data: 0\n\n"), std::string::npos) << start;
    server.Stop();
    auto outcome = released.get_future();
    ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(outcome.get());
    stream.ReadUntil("never", 5s);
    EXPECT_TRUE(stream.PeerClosed());
}

// Slow clients hold no handler thread: with more of them than may wait, the oldest are closed,
// a prompt request is answered at once, and the head time closes the rest.
TEST(LoopbackHttpServer, SlowClientsPushOutTheirOldestAndTimeOut)
{
    auto options = Small();
    options.handlerThreads = 1;
    options.maxWaiting = 20;
    options.headTime = 1500ms;
    HttpServer server(options);
    server.Get("/", [](const Request&, Response& res) { res.set_content("ok", "text/plain"); });
    int port = server.Listen("127.0.0.1", 0);

    SlowClients oldest(port, 10, SlowClients::Start::AtOnce, 200ms);
    SlowClients newer(port, 20, SlowClients::Start::AfterARequest, 200ms);
    EXPECT_EQ(oldest.WaitUntilAllClosed(1000ms), 0u) << "only the cap closes them this soon";
    auto reply = ClientOf(port).Get("/");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "ok");
    EXPECT_GE(newer.StillOpen(), 19u);
    EXPECT_EQ(newer.WaitUntilAllClosed(5s), 0u);
}

// A port another server listens on is refused with the system's reason, not shared.
TEST(LoopbackHttpServer, ATakenPortIsRefused)
{
    HttpServer first(Small());
    int port = first.Listen("127.0.0.1", 0);
    HttpServer second(Small());
    try {
        second.Listen("127.0.0.1", port);
        FAIL() << "the second server bound a taken port";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::address_in_use) << e.what();
    }
}
