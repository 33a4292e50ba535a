#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/ClosedPort.h"
#include "support/HttpPump.h"
#include "support/LoopbackServer.h"
#include "support/RawCaptureServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

using namespace Tovra::Engine;
using Tovra::Testing::ClosedPort;
using Tovra::Testing::LoopbackServer;
using Tovra::Testing::PumpUntil;
using Tovra::Testing::RawCaptureServer;
using namespace std::chrono_literals;

namespace {

class HttpExchange : public ::testing::Test {
protected:
    HttpExchange()
    {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi there", "text/plain"); });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"error":"no such item"})", "application/json");
        });
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            server.HoldUntilReleased();
            res.set_content("late", "text/plain");
        });
    }

    // Sends and pumps until the request ends; fails the test if it never does.
    void Run(HttpRequest& request, HttpClient& on)
    {
        request.Send();
        ASSERT_TRUE(PumpUntil(
            on, [&] { return request.IsDone(); }, 10s))
            << "request never finished";
    }

    // Serves `bytes` x's at `path`, one every `pause`.
    void Trickle(const char* path, std::size_t bytes, std::chrono::milliseconds pause)
    {
        server.Get(path, [bytes, pause](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [bytes, pause](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= bytes) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(pause);
                return sink.write("x", 1);
            });
        });
    }

    LoopbackServer server; // before the client: the client closes its connections first
    HttpClient client;
};

} // namespace

TEST_F(HttpExchange, SuccessKeepsBodyAndCode)
{
    HttpRequest request(client, HttpMethod::Get, server.Url("/hello"));
    EXPECT_EQ(request.Result(), HttpResult::InProgress);
    Run(request, client);
    EXPECT_EQ(request.Result(), HttpResult::Success);
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_EQ(request.Error(), "");
    EXPECT_EQ(request.Body(), "hi there");
    EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST_F(HttpExchange, ErrorStatusIsProtocolErrorWithStatusLineAndBody)
{
    HttpRequest request(client, HttpMethod::Get, server.Url("/missing"));
    Run(request, client);
    EXPECT_EQ(request.Result(), HttpResult::ProtocolError);
    EXPECT_EQ(request.ResponseCode(), 404);
    EXPECT_EQ(request.Error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(request.Body(), R"({"error":"no such item"})");
}

TEST_F(HttpExchange, RefusedConnectionIsConnectionError)
{
    ClosedPort closed;
    HttpRequest request(client, HttpMethod::Get, closed.Url("/"));
    Run(request, client);
    EXPECT_EQ(request.Result(), HttpResult::ConnectionError);
    EXPECT_EQ(request.ResponseCode(), 0);
    EXPECT_NE(request.Error().find(std::to_string(closed.Port())), std::string::npos) << request.Error();
}

// Both limits must end a request whose server goes quiet, before or after it began to answer;
// each case costs about a second. The idle limit counts from the last byte that moved (libcurl's
// own low-speed check averages over seconds and would fire about 5 s late once data flowed).
TEST_F(HttpExchange, QuietServerEndsAsConnectionErrorOnEitherLimit)
{
    RawCaptureServer stalling("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"url\":\"half", RawCaptureServer::AfterResponse::Stall);
    struct Case {
        const char* name;
        std::string url;
        int requestTimeout;
        long idleTimeout;
        long code;
        const char* errorFragment;
    };
    const Case cases[] = {
        {"request timeout", server.Url("/hold"), 1, 60, 0, "timed out"},
        {"idle timeout, nothing answered", server.Url("/hold"), 0, 1, 0, "Idle limit reached: nothing was received or sent for 1 s"},
        {"idle timeout, answer cut off", stalling.Url("/"), 0, 1, 200, "Idle limit reached: nothing was received or sent for 1 s"},
    };
    for (const auto& c : cases) {
        HttpClientOptions options;
        options.idleTimeoutSeconds = c.idleTimeout;
        HttpClient limited(options);
        HttpRequest request(limited, HttpMethod::Get, c.url);
        request.SetTimeout(c.requestTimeout);
        auto started = std::chrono::steady_clock::now();
        Run(request, limited);
        EXPECT_EQ(request.Result(), HttpResult::ConnectionError) << c.name;
        EXPECT_EQ(request.ResponseCode(), c.code) << c.name;
        EXPECT_NE(request.Error().find(c.errorFragment), std::string::npos) << c.name << ": " << request.Error();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
    }
}

// The limit is on silence, not on length: an answer that keeps moving, a piece at a time with
// pauses shorter than the limit, outlives it whole (about two seconds).
TEST_F(HttpExchange, AnAnswerThatKeepsMovingOutlivesTheIdleLimit)
{
    Trickle("/trickle", 6, 350ms);
    HttpClientOptions options;
    options.idleTimeoutSeconds = 1;
    HttpClient limited(options);
    HttpRequest request(limited, HttpMethod::Get, server.Url("/trickle"));
    Run(request, limited);
    EXPECT_EQ(request.Result(), HttpResult::Success) << request.Error();
    EXPECT_EQ(request.Body(), "xxxxxx");
}

// A server that keeps the idle limit at bay with a byte now and then still cannot hold a request
// for ever: the client's total limit ends it, and the error names the setting (about two seconds).
TEST_F(HttpExchange, AnAnswerThatNeverEndsIsCutAtTheTotalLimit)
{
    Trickle("/drip", 20, 300ms); // bounded, so the server's thread ends soon after the client left
    HttpClientOptions options;
    options.idleTimeoutSeconds = 1;
    options.totalTimeoutSeconds = 2;
    HttpClient limited(options);
    HttpRequest request(limited, HttpMethod::Get, server.Url("/drip"));
    auto started = std::chrono::steady_clock::now();
    Run(request, limited);
    EXPECT_EQ(request.Result(), HttpResult::ConnectionError) << request.Body();
    EXPECT_EQ(request.Error(), "Total time limit reached: the request did not finish within 2 s (http.total_timeout_s)");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

    // A request's own shorter limit keeps libcurl's own words.
    HttpRequest own(limited, HttpMethod::Get, server.Url("/drip"));
    own.SetTimeout(1);
    Run(own, limited);
    EXPECT_EQ(own.Result(), HttpResult::ConnectionError);
    EXPECT_EQ(own.Error().find("Total time limit"), std::string::npos) << own.Error();
}

// A peer that promises more than it sends and hangs up: the head said 200, the transfer failed.
TEST_F(HttpExchange, AnswerCutOffByThePeerIsConnectionError)
{
    RawCaptureServer cutting("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"url\":\"https://shop/x\",\"id\":\"c-1\"}");
    HttpRequest request(client, HttpMethod::Get, cutting.Url("/"));
    Run(request, client);
    EXPECT_EQ(request.Result(), HttpResult::ConnectionError);
    EXPECT_EQ(request.ResponseCode(), 200) << "the head that did arrive";
    EXPECT_NE(request.Error().find("transfer closed with 65 bytes remaining"), std::string::npos) << request.Error();
}

// An endless answer ends the request at the client's limit instead of taking its memory.
TEST_F(HttpExchange, AResponseOverTheLimitEndsAsDataProcessingError)
{
    server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            // Bounded all the same, so a client that never stops reading cannot keep a server thread.
            return offset < 64 * 1024 * 1024 && sink.write(chunk.data(), chunk.size());
        });
    });
    HttpClientOptions options;
    options.maxResponseBytes = 256 * 1024;
    HttpClient limited(options);
    HttpRequest request(limited, HttpMethod::Get, server.Url("/endless"));
    Run(request, limited);
    EXPECT_EQ(request.Result(), HttpResult::DataProcessingError);
    EXPECT_EQ(request.Error(), "The response body is larger than the limit of 262144 bytes (http.max_response_bytes)");
    EXPECT_LE(request.Body().size(), options.maxResponseBytes);
}

TEST_F(HttpExchange, BadInputThrowsBeforeAnythingIsSent)
{
    for (const char* url : {"not a url", "", "http://", "ftp://127.0.0.1/file", "tovrademo://callback", "http://bad host/"}) {
        HttpRequest request(client, HttpMethod::Get, url);
        try {
            request.Send();
            ADD_FAILURE() << url << " was sent";
        } catch (const HttpError& e) {
            EXPECT_NE(std::string(e.what()).find("HttpRequest::Send"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(request.IsDone()) << url;
    }
    EXPECT_EQ(client.ActiveCount(), 0u);

    HttpRequest request(client, HttpMethod::Get, server.Url("/hello"));
    EXPECT_THROW(request.SetHeader("Bad Name", "x"), HttpError);
    EXPECT_THROW(request.SetHeader("", "x"), HttpError);
    try {
        request.SetHeader("X-Token", "secret\r\nInjected: 1");
        ADD_FAILURE() << "a header value with CRLF was accepted";
    } catch (const HttpError& e) {
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << "the value leaked into: " << e.what();
    }
    EXPECT_THROW(request.SetBody("x"), HttpError) << "a GET carries no body";
    EXPECT_THROW(request.SetTimeout(-1), HttpError);

    Run(request, client);
    EXPECT_EQ(request.Result(), HttpResult::Success) << "rejected setters left the request intact";
    EXPECT_THROW(request.Send(), HttpError);
    EXPECT_THROW(request.SetHeader("X-Late", "1"), HttpError);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpExchange, NegativeClientLimitsAreRejected)
{
    HttpClientOptions options;
    options.connectTimeoutSeconds = -1;
    EXPECT_THROW(HttpClient{options}, HttpError);
}

// The client keeps libcurl's reading of the last few URLs: each request must still reach its own,
// as more URLs come in turn than it keeps, and while one in flight has had its reading dropped.
TEST_F(HttpExchange, EveryRequestReachesItsOwnUrlAsUrlsComeAndGo)
{
    server.Get(R"(/item/(\d+))",
               [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.matches[1].str(), "text/plain"); });
    HttpRequest held(client, HttpMethod::Get, server.Url("/hold"));
    held.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return server.HeldCount() == 1; }, 10s));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 6; ++i) {
            HttpRequest request(client, HttpMethod::Get, server.Url("/item/" + std::to_string(i)));
            Run(request, client);
            EXPECT_EQ(request.Body(), std::to_string(i));
        }
    server.ReleaseHeld();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return held.IsDone(); }, 10s));
    EXPECT_EQ(held.Result(), HttpResult::Success) << held.Error();
    EXPECT_EQ(held.Body(), "late");
}

TEST_F(HttpExchange, SequentialRequestsReuseOneConnection)
{
    for (int i = 0; i < 3; ++i) {
        HttpRequest request(client, HttpMethod::Get, server.Url(i == 1 ? "/missing" : "/hello"));
        Run(request, client);
        EXPECT_TRUE(request.Result() == HttpResult::Success || request.Result() == HttpResult::ProtocolError);
    }
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}
