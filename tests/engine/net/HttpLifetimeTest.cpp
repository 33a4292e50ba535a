#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpClientAccess.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/HttpPump.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Testing::LoopbackServer;
using Tovra::Testing::PumpUntil;
using namespace std::chrono_literals;

namespace {

class HttpLifetime : public ::testing::Test {
protected:
    HttpLifetime()
    {
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            server.HoldUntilReleased();
            res.set_content("late", "text/plain");
        });
        server.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("quick", "text/plain"); });
    }

    LoopbackServer server{{.threads = 16}};
};

// A peer that answers its first connection's one request as if it kept the connection alive,
// then closes it while the client holds it idle, and answers one more request on a second
// connection. Every wait is bounded; the destructor joins.
class ClosesIdleConnectionPeer {
public:
    ClosesIdleConnectionPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 4) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port = ntohs(address.sin_port);
        worker = std::thread([this] {
            Serve("one");
            firstClosed.set_value();
            Serve("two");
        });
    }
    ~ClosesIdleConnectionPeer()
    {
        ::shutdown(listener, SHUT_RDWR); // wakes a pending accept
        worker.join();
        ::close(listener);
    }
    ClosesIdleConnectionPeer(const ClosesIdleConnectionPeer&) = delete;
    ClosesIdleConnectionPeer& operator=(const ClosesIdleConnectionPeer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::promise<void> firstClosed;

private:
    static bool Readable(int socket)
    {
        pollfd wait{socket, POLLIN, 0};
        return ::poll(&wait, 1, 10000) == 1;
    }
    void Serve(const std::string& body)
    {
        if (!Readable(listener)) return;
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos && Readable(connection)) {
            ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        [[maybe_unused]] auto sent = ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    }

    int listener = -1;
    int port = 0;
    std::thread worker;
};

} // namespace

// ASan's leak check is half of this test: every aborted transfer must free its handle and buffers.
TEST_F(HttpLifetime, DestroyingRequestsInFlightAbortsThem)
{
    HttpClient client;
    std::vector<std::unique_ptr<HttpRequest>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<HttpRequest>(client, HttpMethod::Get, server.Url("/hold")));
        held.back()->Send();
    }
    ASSERT_TRUE(PumpUntil(
        client, [&] { return server.HeldCount() == 8; }, 10s));
    EXPECT_EQ(client.ActiveCount(), 8u);

    held.erase(held.begin(), held.begin() + 5);
    EXPECT_EQ(client.ActiveCount(), 3u);
    HttpRequest fast(client, HttpMethod::Get, server.Url("/fast"));
    fast.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return fast.IsDone(); }, 10s));
    EXPECT_EQ(fast.Body(), "quick") << "the client carries on after aborts";

    held.clear();
    EXPECT_EQ(client.ActiveCount(), 0u);
    client.Poll(); // nothing left to drive or resume
}

TEST_F(HttpLifetime, RequestsMayOutliveTheirClient)
{
    auto client = std::make_unique<HttpClient>();
    HttpRequest running(*client, HttpMethod::Get, server.Url("/hold"));
    HttpRequest finished(*client, HttpMethod::Get, server.Url("/fast"));
    HttpRequest unsent(*client, HttpMethod::Get, server.Url("/fast"));
    running.Send();
    finished.Send();
    ASSERT_TRUE(PumpUntil(
        *client, [&] { return finished.IsDone() && server.HeldCount() == 1; }, 10s));

    client.reset();
    EXPECT_TRUE(running.IsDone());
    EXPECT_EQ(running.Result(), HttpResult::ConnectionError);
    EXPECT_NE(running.Error().find("shut down"), std::string::npos) << running.Error();
    EXPECT_EQ(finished.Result(), HttpResult::Success) << "a finished outcome stays as it was";
    EXPECT_EQ(finished.Body(), "quick");
    EXPECT_THROW(unsent.Send(), HttpError);
}

// Between requests a kept-alive connection waits unwatched; its peer may close it meanwhile. The
// next request must find it dead and go out on a new connection, not wait on the old socket.
TEST(HttpKeepAlive, AConnectionItsPeerClosedWhileIdleGivesWayToANewOne)
{
    ClosesIdleConnectionPeer peer;
    HttpClient client;
    HttpRequest first(client, HttpMethod::Get, peer.Url());
    first.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return first.IsDone(); }, 10s));
    ASSERT_EQ(first.Result(), HttpResult::Success) << first.Error();
    EXPECT_EQ(first.Body(), "one");

    ASSERT_EQ(peer.firstClosed.get_future().wait_for(10s), std::future_status::ready);
    // Idle frames see the hang-up of a connection nobody uses.
    for (int i = 0; i < 3; ++i) {
        Tovra::Engine::HttpClientAccess::WaitForActivity(client, 0);
        client.Poll();
    }
    HttpRequest second(client, HttpMethod::Get, peer.Url());
    second.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return second.IsDone(); }, 10s));
    ASSERT_EQ(second.Result(), HttpResult::Success) << second.Error();
    EXPECT_EQ(second.Body(), "two");
}

// A burst's handles are kept while such bursts come, and given back a while after the last one:
// the pool shrinks to the floor once two quiet stretches of Polls have passed.
TEST(HttpPool, ABurstsHandlesAreGivenBackAfterAQuietWhile)
{
    LoopbackServer server{{.threads = 64}}; // the whole burst at once
    server.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("quick", "text/plain"); });
    HttpClient client;
    auto burst = [&] {
        std::vector<std::unique_ptr<HttpRequest>> requests;
        for (int i = 0; i < 48; ++i) {
            requests.push_back(std::make_unique<HttpRequest>(client, HttpMethod::Get, server.Url("/fast")));
            requests.back()->Send();
        }
        ASSERT_TRUE(PumpUntil(
            client, [&] { return client.ActiveCount() == 0; }, 10s));
        for (auto& request : requests) EXPECT_EQ(request->Result(), HttpResult::Success) << request->Error();
    };
    burst();
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 48u);

    const int quietStretch = 3600; // Polls
    for (int i = 0; i < quietStretch; ++i) client.Poll();
    burst(); // the same height again: nothing was given back meanwhile
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 48u);

    for (int i = 0; i < 2 * quietStretch; ++i) client.Poll();
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 32u);
    burst(); // and they come back when needed
    EXPECT_EQ(Tovra::Engine::HttpClientAccess::PooledHandleCount(client), 48u);
}
