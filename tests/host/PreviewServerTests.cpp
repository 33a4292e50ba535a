/*
 * Runs real preview servers on loopback ports and talks to them over HTTP as the page, a second
 * instance or a stranger would. Input that passes the checks goes from POST /input to the onInput
 * callback, which records it; a refused request must leave that record unchanged, so the tests
 * compare both status codes and recorded inputs. GET /events stays open and carries a snapshot
 * followed by frames, so streams run on threads of their own. The session secret admits to both
 * paths, the instance token only to input.
 */
#include "preview/PreviewServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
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
        // Runs on a thread of the server while the test thread waits in its own request, so the
        // record is only touched under the mutex.
        options.onInput = [this](const PreviewInput& input) {
            std::lock_guard lock(mutex);
            inputs.push_back(input);
        };
        server = std::make_unique<PreviewServer>(std::move(options));
    }

    // What the preview's own page sends: the session secret in its header.
    httplib::Result Post(const std::string& body, const std::string& type = "application/json")
    {
        httplib::Client client("127.0.0.1", server->Port());
        return client.Post("/input", {{PreviewServer::SESSION_HEADER, server->Session()}}, body, type);
    }

    // The secret travels in the URL here because a browser's EventSource cannot set headers of its
    // own.
    std::string EventsPath() const { return std::string("/events?") + PreviewServer::SESSION_PARAM + "=" + server->Session(); }

    // Returns a copy, so the caller can go through it without holding the lock.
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
    // A type the server does not know is answered with 202 but not handed on, unlike the 204 of an
    // input that was taken.
    EXPECT_EQ(Post(R"({"type":"wave"})")->status, 202);
    // The id must be a number; the same digit as a string is malformed input.
    EXPECT_EQ(Post(R"({"type":"click","id":"9"})")->status, 400);
    EXPECT_EQ(Post(R"({"type":"click","id":9})", "text/plain")->status, 415);
    // One byte past the limit, and all blanks: the size decides before the content can matter.
    EXPECT_EQ(Post(std::string(PreviewInput::MAX_BODY_BYTES + 1, ' '))->status, 413);

    auto got = Inputs();
    // Of the five posts only the toggle reached the callback.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, PreviewInput::Type::Toggle);
    EXPECT_EQ(got[0].id, 9u);
    EXPECT_TRUE(got[0].value);
}

TEST_F(PreviewServerTest, RefusesAForeignHostName)
{
    // Connects to the loopback address but names another host, as a browser does when a foreign
    // name resolves to 127.0.0.1.
    httplib::Client client("127.0.0.1", server->Port());
    auto res = client.Post("/input", {{"Host", "attacker.example:" + std::to_string(server->Port())}}, R"({"type":"click","id":1})",
                           "application/json");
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

    // The viewer thread fills stream and sets ended while the test reads them, so both are guarded
    // by this mutex until the thread is joined.
    std::mutex streamMutex;
    std::condition_variable streamChanged;
    std::string stream;
    bool ended = false;
    std::thread viewer([&] {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(5s);
        // Get blocks for as long as the stream is open. Returning true asks for more, so only the
        // server, or 5 s of silence, ends it.
        client.Get(EventsPath(), [&](const char* data, std::size_t size) {
            std::lock_guard lock(streamMutex);
            stream.append(data, size);
            streamChanged.notify_all();
            return true;
        });
        std::lock_guard lock(streamMutex);
        ended = true;
        streamChanged.notify_all();
    });
    // The condition is evaluated under the lock, so it may read stream and ended directly. Five
    // seconds without success yield false and a failed check, not a hang.
    auto waitFor = [&](auto done) {
        std::unique_lock lock(streamMutex);
        return streamChanged.wait_for(lock, 5s, [&] { return done(); });
    };

    // The viewer connects in its own time. Its wish for a snapshot is the sign that the server has
    // admitted it, so nothing may be published before that.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!broadcast.SnapshotWanted() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(broadcast.SnapshotWanted());
    // Published before frame 2, so the viewer's stream has to show them in this order.
    broadcast.PublishSnapshot(R"({"frame":1,"snapshot":true})");
    broadcast.Publish(R"({"frame":2})");

    EXPECT_TRUE(waitFor([&] { return stream.find(R"(data: {"frame":2})") != std::string::npos; }));
    EXPECT_TRUE(waitFor([&] { return stream.find(": heartbeat") != std::string::npos; }));
    // The stream is still open here; without the stop the viewer would go on receiving heartbeats
    // and the join below would not return.
    server->Stop();
    EXPECT_TRUE(waitFor([&] { return ended; }));
    viewer.join();

    // A server-sent event ends with a blank line, so the search includes both line breaks. The
    // thread is joined, so stream needs no lock any more.
    auto snapshotAt = stream.find("event: snapshot\ndata: {\"frame\":1,\"snapshot\":true}\n\n");
    ASSERT_NE(snapshotAt, std::string::npos);
    EXPECT_LT(snapshotAt, stream.find(R"(data: {"frame":2})"));
    // Frame 1 must not come again as a message of its own, since the snapshot already contains it.
    EXPECT_EQ(stream.find(R"(data: {"frame":1})"), std::string::npos);
}

// A deep link comes from the page (a page in its browser view handed it on), which its session
// admits, or from a second tovra-demo, which has the instance token instead; the app is told which.
TEST_F(PreviewServerTest, TakesDeepLinksOfThePageAndOfTheInstanceTokenAndTellsThemApart)
{
    const std::string body = R"({"type":"deeplink","url":"tovrademo://callback?code=abc"})";
    auto token = server->InstanceToken();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_NE(token, PreviewServer(PreviewServer::Options{}).InstanceToken()) << "random per server";

    httplib::Client client("127.0.0.1", server->Port());
    std::string wrong = token;
    // Changes one character and keeps the length, so only a comparison of the content can tell the
    // two apart. The choice of a or b makes sure the result differs.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const httplib::Headers session{{PreviewServer::SESSION_HEADER, server->Session()}};
    // Takes the headers by value, so session itself is not changed and can serve several cases.
    auto with = [](httplib::Headers headers, const char* name, const std::string& value) {
        headers.emplace(name, value);
        return headers;
    };
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
        bool fromPage;
    };
    // Where both are sent, a valid token decides: the input counts as coming from the other
    // instance. A wrong token beside a valid session does no harm and the input is marked as the
    // page's.
    const Case cases[] = {
        {"neither", {}, 403, false},
        {"a wrong token", {{PreviewServer::TOKEN_HEADER, wrong}}, 403, false},
        {"a prefix of the token", {{PreviewServer::TOKEN_HEADER, token.substr(0, 10)}}, 403, false},
        {"the session secret in place of the token", {{PreviewServer::TOKEN_HEADER, server->Session()}}, 403, false},
        {"the page's session", session, 204, true},
        {"the page's session and a wrong token", with(session, PreviewServer::TOKEN_HEADER, wrong), 204, true},
        {"the token", {{PreviewServer::TOKEN_HEADER, token}}, 204, false},
        {"the token and the session", with(session, PreviewServer::TOKEN_HEADER, token), 204, false},
    };
    std::vector<bool> expected;
    for (const auto& c : cases) {
        auto answer = client.Post("/input", c.headers, body, "application/json");
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what;
        // Each Post returns before the next is sent, so the admitted inputs are recorded in table
        // order: true, true, false, false.
        if (c.status == 204) expected.push_back(c.fromPage);
    }
    std::vector<bool> marked;
    for (const auto& input : Inputs()) {
        EXPECT_EQ(input.url, "tovrademo://callback?code=abc");
        marked.push_back(input.fromPage);
    }
    EXPECT_EQ(marked, expected) << "only the admitted reached the app, each marked by who sent it";

    // The other checks still come first.
    httplib::Client foreign("127.0.0.1", server->Port());
    foreign.set_default_headers({{"Host", "attacker.example"}});
    // A valid token does not make up for a foreign host name, nor, in the next line, for a wrong
    // content type.
    EXPECT_EQ(foreign.Post("/input", {{PreviewServer::TOKEN_HEADER, token}}, body, "application/json")->status, 403);
    EXPECT_EQ(client.Post("/input", {{PreviewServer::TOKEN_HEADER, token}}, body, "text/plain")->status, 415);
    EXPECT_EQ(Inputs().size(), expected.size());
}

// One GET /events held open on a thread of its own until it goes away; Status() waits for the
// server's answer.
class Stream {
public:
    // The thread starts as soon as it is constructed and uses the other members at once, so they
    // have to exist by then.
    Stream(int port, std::string target, httplib::Headers headers = {})
        : thread([this, port, target = std::move(target), headers = std::move(headers)] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(5s);
            // The first callback runs when the status and headers are in, before any body, so the
            // status is known while the stream stays open. The second one ends the request by
            // returning false once closing is set.
            auto result = client.Get(
                target, headers, [this](const httplib::Response& res) { return Answered(res.status); },
                [this](const char*, std::size_t) { return !closing; });
            // Canceled is what the destructor brings about and is no failure. Any other error is
            // stored as -1, so that Status() does not sit out its 5 s.
            if (!result && result.error() != httplib::Error::Canceled) Answered(-1);
        })
    {}
    ~Stream()
    {
        // The thread notices this only when the next data arrives. On a quiet stream that is a
        // heartbeat, which is why the servers here send one every 50 ms.
        closing = true;
        thread.join();
    }

    int Status()
    {
        std::unique_lock lock(mutex);
        // Zero means no answer yet. If none comes in 5 s, zero is returned and matches no status
        // the tests expect.
        answered.wait_for(lock, 5s, [this] { return status != 0; });
        return status;
    }

private:
    bool Answered(int code)
    {
        // Called on the stream's thread. The returned true tells httplib to go on and read the
        // body.
        std::lock_guard lock(mutex);
        status = code;
        answered.notify_all();
        return true;
    }

    std::mutex mutex;
    std::condition_variable answered;
    int status = 0;
    std::atomic<bool> closing{false};
    // Declared last on purpose: members are initialised in this order, so the mutex, condition
    // variable, status and flag are ready before the thread runs.
    std::thread thread;
};

// Only the preview's own page may stream or send input: it has the secret of the URL, and a
// browser sending it marks it as our own origin (or a client that is no browser marks nothing).
TEST_F(PreviewServerTest, StreamAndInputTakeOnlyRequestsOfTheirOwnPage)
{
    const std::string secret = server->Session();
    ASSERT_EQ(secret.size(), 32u);
    EXPECT_EQ(server->Url(), "http://127.0.0.1:" + std::to_string(server->Port()) + "/?session=" + secret);
    EXPECT_NE(secret, PreviewServer(PreviewServer::Options{}).Session()) << "new for every run";
    // The session is the shorter of the two, so it is compared with the start of the token:
    // knowing one must not reveal the other.
    EXPECT_NE(secret, server->InstanceToken().substr(0, secret.size()));
    std::string wrong = secret;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::string query = std::string("?") + PreviewServer::SESSION_PARAM + "=";

    struct Case {
        const char* what;
        std::string query;
        httplib::Headers headers;
        // Two expected codes per case, because the instance token alone opens input (204) but not
        // the stream (403).
        int events;
        int input;
    };
    const Case cases[] = {
        {"no secret", "", {}, 403, 403},
        {"an empty secret", query, {{PreviewServer::SESSION_HEADER, ""}}, 403, 403},
        {"one character off", query + wrong, {{PreviewServer::SESSION_HEADER, wrong}}, 403, 403},
        {"a prefix", query + secret.substr(0, 16), {{PreviewServer::SESSION_HEADER, secret.substr(0, 16)}}, 403, 403},
        {"the secret", query + secret, {}, 200, 204},
        {"the secret in the header", "", {{PreviewServer::SESSION_HEADER, secret}}, 200, 204},
        {"the secret, from our own origin", query + secret, {{"Sec-Fetch-Site", "same-origin"}}, 200, 204},
        {"the secret, from another site", query + secret, {{"Sec-Fetch-Site", "cross-site"}}, 403, 403},
        {"the secret, from another port of 127.0.0.1", query + secret, {{"Sec-Fetch-Site", "same-site"}}, 403, 403},
        {"the secret, typed into the address bar", query + secret, {{"Sec-Fetch-Site", "none"}}, 403, 403},
        {"the instance token only", "", {{PreviewServer::TOKEN_HEADER, server->InstanceToken()}}, 403, 204},
        {"the instance token, from another site",
         "",
         {{PreviewServer::TOKEN_HEADER, server->InstanceToken()}, {"Sec-Fetch-Site", "cross-site"}},
         403,
         403},
    };
    int taken = 0;
    httplib::Client client("127.0.0.1", server->Port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block closes the stream before the input is sent, so no case leaves a
            // viewer behind for the next.
            Stream stream(server->Port(), "/events" + c.query, c.headers);
            EXPECT_EQ(stream.Status(), c.events);
        }
        auto input = client.Post("/input" + c.query, c.headers, R"({"type":"click","id":3})", "application/json");
        ASSERT_TRUE(input);
        EXPECT_EQ(input->status, c.input);
        // Adds 1 for each case that expects a 204, four of the twelve, and the record must hold
        // exactly as many inputs.
        taken += c.input == 204;
    }
    EXPECT_EQ(Inputs().size(), static_cast<std::size_t>(taken)) << "every refused input stayed away from the app";
}

// Only JSON itself: a prefix of the type is another type, and a form or text needs no preflight.
TEST_F(PreviewServerTest, InputTakesOnlyTheJsonMediaType)
{
    // The accepted ones differ only in letter case, spacing and quotes around utf-8. Another
    // charset, a second parameter or a longer type name leads to 415.
    const struct {
        const char* type;
        int status;
    } cases[] = {
        {"application/json", 204},
        {"application/json; charset=utf-8", 204},
        {"Application/JSON;charset=UTF-8", 204},
        {"application/json; charset=\"utf-8\"", 204},
        {"application/jsonp", 415},
        {"application/json-foo", 415},
        {"application/json+x", 415},
        {"application/json; charset=latin1", 415},
        {"application/json; charset=utf-8; x=y", 415},
        {"application/javascript", 415},
        {"text/plain", 415},
        {"", 415},
    };
    int taken = 0;
    for (const auto& c : cases) {
        auto answer = Post(R"({"type":"rotate"})", c.type);
        ASSERT_TRUE(answer) << c.type;
        EXPECT_EQ(answer->status, c.status) << c.type;
        taken += c.status == 204;
    }
    EXPECT_EQ(Inputs().size(), static_cast<std::size_t>(taken));
}

// Pages of other origins cannot lock the viewer out: a refused stream never holds a slot.
TEST(PreviewServerViewers, RefusedStreamsLeaveTheViewerSlotsFree)
{
    PreviewServer::Options options;
    options.pageDir = "/nonexistent";
    options.heartbeat = 50ms;
    // Just two slots: one is taken by the first stream, so a single slot held by a refused stream
    // would already shut out the second.
    options.maxViewers = 2;
    PreviewServer server(options);
    const std::string path = std::string("/events?") + PreviewServer::SESSION_PARAM + "=" + server.Session();

    Stream first(server.Port(), path);
    // Waiting for the answer makes sure the first slot is really taken before the refused streams
    // begin.
    ASSERT_EQ(first.Status(), 200);
    {
        // Held open at once, the way a page's iframes or event sources would be.
        std::vector<std::unique_ptr<Stream>> refused;
        // Sixteen streams at once, eight without the secret and eight that have it but come from
        // another site.
        for (int i = 0; i < 8; ++i) {
            refused.push_back(std::make_unique<Stream>(server.Port(), "/events"));
            refused.push_back(std::make_unique<Stream>(server.Port(), path, httplib::Headers{{"Sec-Fetch-Site", "cross-site"}}));
        }
        for (auto& stream : refused) EXPECT_EQ(stream->Status(), 403);
    }
    Stream second(server.Port(), path);
    EXPECT_EQ(second.Status(), 200) << "the real viewer still gets its stream";
    // The first two streams are still in scope and open, so this is one viewer too many. It is
    // turned away with 503, not 403, as its secret is right.
    Stream third(server.Port(), path);
    EXPECT_EQ(third.Status(), 503) << "and the limit still holds";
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
    // Shortens the time an idle connection can hold up the shutdown at the end of the test.
    other.set_keep_alive_timeout(1);
    // Yields a negative number if binding fails, so the test stops before a thread is started.
    int otherPort = other.bind_to_any_port("127.0.0.1");
    ASSERT_GT(otherPort, 0);
    // Blocks until stop() is called, hence the separate thread.
    std::thread listening([&] { other.listen_after_bind(); });

    for (int taken : {running.Port(), otherPort}) {
        PreviewServer::Options second;
        second.pageDir = "/nonexistent";
        second.port = taken;
        try {
            // The constructor itself binds the port, so the clash has to show here and no
            // half-started server is left.
            PreviewServer clash(second);
            ADD_FAILURE() << "a second server took port " << taken;
        } catch (const std::runtime_error& e) {
            // The message must name address, port and the system's reason, so that a user can see
            // which port to free.
            EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(taken) + ": Address already in use"), std::string::npos)
                << e.what();
        }
    }
    while (!other.is_running()) std::this_thread::yield();
    // The loop above waits until the server runs, because httplib ignores a stop() before that,
    // and the join would then never return.
    other.stop();
    listening.join();
}

} // namespace
