#include "preview/PreviewServer.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Tovra::Host::PreviewInput;
using Tovra::Host::PreviewServer;

namespace {

// A server with a page folder that does not matter here and an input callback that records.
class PreviewServerTest : public ::testing::Test {
protected:
    PreviewServerTest()
    {
        PreviewServer::Options options;
        options.pageDir = "/nonexistent";
        options.heartbeat = 50ms;
        options.onInput = [this](const PreviewInput& input) {
            std::lock_guard lock(mutex);
            inputs.push_back(input);
        };
        server = std::make_unique<PreviewServer>(std::move(options));
    }

    httplib::Result Post(const std::string& body, const std::string& type = "application/json")
    {
        httplib::Client client("127.0.0.1", server->Port());
        return client.Post("/input", body, type);
    }

    std::vector<PreviewInput> Inputs()
    {
        std::lock_guard lock(mutex);
        return inputs;
    }

    std::unique_ptr<PreviewServer> server;
    std::mutex mutex;
    std::vector<PreviewInput> inputs;
};

TEST_F(PreviewServerTest, HandsValidInputOnAndRefusesTheRest)
{
    auto ok = Post(R"({"type":"toggle","id":9,"value":true})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 204);
    EXPECT_EQ(Post(R"({"type":"wave"})")->status, 202);
    EXPECT_EQ(Post(R"({"type":"click","id":"9"})")->status, 400);
    EXPECT_EQ(Post(R"({"type":"click","id":9})", "text/plain")->status, 415);
    EXPECT_EQ(Post(std::string(PreviewInput::MAX_BODY_BYTES + 1, ' '))->status, 413);

    auto got = Inputs();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, PreviewInput::Type::Toggle);
    EXPECT_EQ(got[0].id, 9u);
    EXPECT_TRUE(got[0].value);
}

TEST_F(PreviewServerTest, RefusesAForeignHostName)
{
    httplib::Client client("127.0.0.1", server->Port());
    auto res = client.Post("/input", {{"Host", "attacker.example:" + std::to_string(server->Port())}},
                           R"({"type":"click","id":1})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_TRUE(Inputs().empty());
}

// The event stream: a snapshot first (answered by the "main thread", here the test), then only
// the frames after it, heartbeats while quiet, and an end when the server stops.
TEST_F(PreviewServerTest, StreamsASnapshotThenLaterFramesUntilStopped)
{
    auto& broadcast = server->Broadcast();
    broadcast.Publish(R"({"frame":1})"); // before the viewer: covered by its snapshot

    std::mutex streamMutex;
    std::condition_variable streamChanged;
    std::string stream;
    bool ended = false;
    std::thread viewer([&] {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(5s);
        client.Get("/events", [&](const char* data, std::size_t size) {
            std::lock_guard lock(streamMutex);
            stream.append(data, size);
            streamChanged.notify_all();
            return true;
        });
        std::lock_guard lock(streamMutex);
        ended = true;
        streamChanged.notify_all();
    });
    auto waitFor = [&](auto done) {
        std::unique_lock lock(streamMutex);
        return streamChanged.wait_for(lock, 5s, [&] { return done(); });
    };

    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!broadcast.SnapshotWanted() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(broadcast.SnapshotWanted());
    broadcast.PublishSnapshot(R"({"frame":1,"snapshot":true})");
    broadcast.Publish(R"({"frame":2})");

    EXPECT_TRUE(waitFor([&] { return stream.find(R"(data: {"frame":2})") != std::string::npos; }));
    EXPECT_TRUE(waitFor([&] { return stream.find(": heartbeat") != std::string::npos; }));
    server->Stop();
    EXPECT_TRUE(waitFor([&] { return ended; }));
    viewer.join();

    auto snapshotAt = stream.find("event: snapshot\ndata: {\"frame\":1,\"snapshot\":true}\n\n");
    ASSERT_NE(snapshotAt, std::string::npos);
    EXPECT_LT(snapshotAt, stream.find(R"(data: {"frame":2})"));
    EXPECT_EQ(stream.find(R"(data: {"frame":1})"), std::string::npos);
}

TEST_F(PreviewServerTest, TakesADeepLinkOnlyWithTheInstanceToken)
{
    const std::string body = R"({"type":"deeplink","url":"tovrademo://callback?code=abc"})";
    auto token = server->InstanceToken();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_NE(token, PreviewServer(PreviewServer::Options{}).InstanceToken()) << "random per server";

    httplib::Client client("127.0.0.1", server->Port());
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
    };
    std::string wrong = token;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const Case cases[] = {
        {"no token", {}, 403},
        {"empty token", {{PreviewServer::TOKEN_HEADER, ""}}, 403},
        {"one character off", {{PreviewServer::TOKEN_HEADER, wrong}}, 403},
        {"a prefix", {{PreviewServer::TOKEN_HEADER, token.substr(0, 10)}}, 403},
        {"the token", {{PreviewServer::TOKEN_HEADER, token}}, 204},
    };
    for (const auto& c : cases) {
        auto answer = client.Post("/input", c.headers, body, "application/json");
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what;
    }
    auto inputs = Inputs();
    ASSERT_EQ(inputs.size(), 1u) << "only the one with the token reached the app";
    EXPECT_EQ(inputs[0].url, "tovrademo://callback?code=abc");

    // The other checks still come first, and other input needs no token.
    httplib::Client foreign("127.0.0.1", server->Port());
    foreign.set_default_headers({{"Host", "attacker.example"}});
    EXPECT_EQ(foreign.Post("/input", {{PreviewServer::TOKEN_HEADER, token}}, body, "application/json")->status, 403);
    EXPECT_EQ(client.Post("/input", {{PreviewServer::TOKEN_HEADER, token}}, body, "text/plain")->status, 415);
    EXPECT_EQ(Post(R"({"type":"browser-close"})")->status, 204);
    EXPECT_EQ(Inputs().size(), 2u);
}

} // namespace

namespace {

// A port somebody listens on is refused with the reason, whoever holds it: another preview, or
// another program that opened it with SO_REUSEPORT (httplib's own default).
TEST(PreviewServerPort, APortInUseIsRefusedWithTheReason)
{
    PreviewServer::Options first;
    first.pageDir = "/nonexistent";
    PreviewServer running(first);

    httplib::Server other;
    other.set_keep_alive_timeout(1);
    int otherPort = other.bind_to_any_port("127.0.0.1");
    ASSERT_GT(otherPort, 0);
    std::thread listening([&] { other.listen_after_bind(); });

    for (int taken : {running.Port(), otherPort}) {
        PreviewServer::Options second;
        second.pageDir = "/nonexistent";
        second.port = taken;
        try {
            PreviewServer clash(second);
            ADD_FAILURE() << "a second server took port " << taken;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(taken) + ": Address already in use"), std::string::npos)
                << e.what();
        }
    }
    while (!other.is_running()) std::this_thread::yield();
    other.stop();
    listening.join();
}

} // namespace
