/*
 * Runs real HTTP requests against a loopback server and checks how they meet the frame loop. One
 * route answers at once, the other blocks until the test lets it go, which keeps a request in
 * flight for as long as needed. Coroutines write into a Completion owned by the test body, which
 * pumps frames until the result shows.
 */
#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

#include <tovra/engine/async/Task.h>
#include <tovra/engine/net/HttpRequest.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tovra::Engine;
using Tovra::Testing::EngineFixture;
using Tovra::Testing::WithLoopbackServer;

namespace {

class EngineHttp : public WithLoopbackServer, public EngineFixture {
protected:
    EngineHttp()
    {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
        server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            server.HoldUntilReleased();
            res.set_content("late", "text/plain");
        });
    }
};

struct Completion {
    std::uint64_t doneFrame = 0;
    std::uint64_t resumedFrame = 0;
    std::string body;
};

Task<> Fetch(Engine& engine, std::string url, Completion& out)
{
    HttpRequest request(engine.GetHttp(), HttpMethod::Get, std::move(url));
    request.Send();
    co_await request;
    out.resumedFrame = engine.Time().frameCount;
    out.body = request.Body();
}

class Fetcher : public Component {
public:
    Routine Get(std::string url, Completion& out, bool& released)
    {
        // Declared before the request, so destroyed after it: once the flag is true, the request's
        // destructor has already run.
        struct Flag {
            explicit Flag(bool& f)
                : f(f)
            {}
            ~Flag() { f = true; }
            bool& f;
        } flag(released);
        HttpRequest request(GetEngine().GetHttp(), HttpMethod::Get, std::move(url));
        request.Send();
        co_await request;
        out.body = request.Body();
    }
};

} // namespace

TEST_F(EngineHttp, ATaskResumesInTheFrameItsRequestCompletes)
{
    Completion c;
    // The returned task is dropped, yet the coroutine runs on; `c` must outlive it.
    Fetch(engine(), server.Url("/hello"), c);
    ASSERT_TRUE(PumpFramesUntil([&] { return !c.body.empty(); }));
    EXPECT_EQ(c.body, "hi");
    EXPECT_EQ(c.resumedFrame, engine().Time().frameCount); // resumed inside the Tick that saw it finish
}

TEST_F(EngineHttp, DestroyingARoutinesObjectMidRequestReleasesTheRequest)
{
    auto& go = engine().CreateGameObject("fetcher");
    auto& fetcher = go.AddComponent<Fetcher>();
    Completion c;
    bool released = false;
    fetcher.StartRoutine(fetcher.Get(server.Url("/held"), c, released));
    // Waits until the handler has really been entered, so the destroy below hits a request in
    // flight.
    ASSERT_TRUE(PumpFramesUntil([&] { return server.HeldCount() == 1; }));
    Step();
    EXPECT_EQ(engine().GetHttp().ActiveCount(), 1u);
    engine().Destroy(go);
    Step();
    EXPECT_TRUE(released);
    EXPECT_EQ(engine().GetHttp().ActiveCount(), 0u);
    // Lets the late answer go out; the five frames give it the chance to reach a routine that
    // should be gone.
    server.ReleaseHeld();
    Step(5);
    EXPECT_TRUE(c.body.empty()); // none of the routine's later steps ran
}
