/*
 * Drives HttpCall from both kinds of coroutine, a routine on a scene object and a free task, and
 * checks the reply each gets. Failures come back inside the reply, not as exceptions: it tells
 * whether the request was sent, how it ended, and what status, error and body were left. Frames
 * are pumped until both waiters have their answer. The remaining tests cover a call that fails
 * before sending and an owner destroyed while its call is in flight; in both, the client must end
 * with no active request.
 */
#include "support/ClosedPort.h"
#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/net/HttpCall.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/GameObject.h>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Testing::ClosedPort;
using Tovra::Testing::EngineFixture;
using Tovra::Testing::WithLoopbackServer;

namespace {

// The server base comes first, so it is built before the engine and outlives it.
class HttpCalls : public WithLoopbackServer, public EngineFixture {
protected:
    HttpCalls()
    {
        // Echoes what the call put on the wire: a probe header, the body's type and the body.
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // 201 rather than the usual 200, so the expected status has to come from this answer.
            res.status = 201;
            // An absent header adds an empty part: the raw body case gives "raw||a&b=c", with no
            // content type between the bars.
            res.set_content(req.get_header_value("X-Probe") + "|" + req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server.Post("/refuse", [](const httplib::Request&, httplib::Response& res) {
            res.status = 403;
            res.set_content("not you", "text/plain");
        });
        // Blocks until the test releases it, which keeps a call in flight for as long as needed.
        server.Post("/held", [this](const httplib::Request&, httplib::Response& res) {
            server.HoldUntilReleased();
            res.set_content("late", "text/plain");
        });
    }
};

// Awaits a call from a routine, the way a scene object's code does.
class Caller : public Component {
public:
    // The parts are taken by value, so the coroutine's frame owns them; out is a reference and
    // must outlive the routine. The call is a local of that frame, so destroying the frame
    // destroys the call as well.
    Routine Run(HttpCallParts parts, std::optional<HttpReply>& out)
    {
        HttpCall call(GetEngine().GetHttp(), std::move(parts));
        const HttpReply& reply = co_await call;
        ++stepsAfterTheCall; // on the owner: only a live one may get here
        out = reply;
    }
    int stepsAfterTheCall = 0;
};

// Awaits a call from a task, which the client's Poll resumes.
Task<HttpReply> AwaitInTask(Engine& engine, HttpCallParts parts)
{
    HttpCall call(engine.GetHttp(), std::move(parts));
    const HttpReply& reply = co_await call;
    // The task's result is a copy, since the call ends with this frame.
    co_return reply;
}

} // namespace

TEST_F(HttpCalls, TheReplyHoldsWhatTheAnswerOrTheFailureLeft)
{
    ClosedPort closed;
    struct Case {
        const char* name;
        HttpCallParts parts;
        // False when the parts are refused before anything goes out. Those cases expect InProgress
        // and status 0, so the error text alone tells what went wrong.
        bool sent;
        HttpResult result;
        long status;
        std::string errorStart; // the error text begins so; it is empty exactly on Success
        // An error status still delivers its body: the 403 case is a ProtocolError and expects
        // "not you".
        std::string body;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"raw body", {HttpMethod::Post, server.Url("/echo"), {{"X-Probe", "raw"}}, "a&b=c"},
         true, HttpResult::Success, 201, "", "raw||a&b=c"},
        {"form", {HttpMethod::Post, server.Url("/echo"), {{"X-Probe", "form"}}, HttpCallParts::Fields{{"a", "1"}, {"b", "x y&z"}}},
         true, HttpResult::Success, 201, "", "form|application/x-www-form-urlencoded|a=1&b=x%20y%26z"},
        {"error status", {HttpMethod::Post, server.Url("/refuse"), {}, ""},
         true, HttpResult::ProtocolError, 403, "HTTP/1.1 403 Forbidden", "not you"},
        {"refused connection", {HttpMethod::Post, closed.Url("/echo"), {}, "x"},
         true, HttpResult::ConnectionError, 0, "", ""},
        {"no URL", {HttpMethod::Post, "not a url", {}, "x"},
         false, HttpResult::InProgress, 0, "HttpRequest::Send: The text is not an absolute URI", ""},
        {"bad header", {HttpMethod::Post, server.Url("/echo"), {{"X-Probe", "two\r\nlines"}}, ""},
         false, HttpResult::InProgress, 0, "HttpRequest::SetHeader: ", ""},
        {"GET with a body", {HttpMethod::Get, server.Url("/echo"), {}, "x"},
         false, HttpResult::InProgress, 0, "HttpRequest::SetBody: only a POST request carries a body", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& caller = engine().CreateGameObject("caller").AddComponent<Caller>();
        std::optional<HttpReply> fromRoutine;
        // The routine and the task get their own copies of the parts, so both make the same call.
        caller.StartRoutine(caller.Run(c.parts, fromRoutine));
        Task<HttpReply> fromTask = AwaitInTask(engine(), c.parts);
        // Both must be finished before the loop below reads the optional and the task's result.
        ASSERT_TRUE(PumpFramesUntil([&] { return fromRoutine && fromTask.IsDone(); }));
        for (const HttpReply& reply : {*fromRoutine, fromTask.Get()}) {
            EXPECT_EQ(reply.sent, c.sent);
            EXPECT_EQ(reply.result, c.result);
            EXPECT_EQ(reply.Succeeded(), c.result == HttpResult::Success);
            EXPECT_EQ(reply.status, c.status);
            // An empty start matches any text, so for the refused connection it is the next check
            // that demands an error.
            EXPECT_TRUE(reply.error.starts_with(c.errorStart)) << reply.error;
            EXPECT_EQ(reply.error.empty(), c.result == HttpResult::Success) << reply.error;
            EXPECT_EQ(reply.body, c.body);
        }
        EXPECT_EQ(engine().GetHttp().ActiveCount(), 0u);
    }
}

TEST_F(HttpCalls, APreparationThatThrowsEndsTheCallUnsentAtOnce)
{
    // The call also accepts a function that prepares its parts. The return type is spelled out
    // because a lambda that just throws would be deduced as void.
    HttpCall call(engine().GetHttp(), []() -> HttpCallParts { throw std::runtime_error("no usable root"); });
    // No frame has been pumped yet, so the call must be done when its constructor returns.
    ASSERT_TRUE(call.IsDone());
    const HttpReply& reply = call.Get();
    EXPECT_FALSE(reply.sent);
    EXPECT_EQ(reply.error, "no usable root");
    EXPECT_EQ(engine().GetHttp().ActiveCount(), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpCalls, DestroyingTheRoutinesObjectMidCallReleasesTheRequest)
{
    auto& object = engine().CreateGameObject("caller");
    auto& caller = object.AddComponent<Caller>();
    std::optional<HttpReply> out;
    caller.StartRoutine(caller.Run({HttpMethod::Post, server.Url("/held"), {}, "x"}, out));
    // Waits until the handler holds the request, so the object is destroyed with the call truly
    // under way.
    ASSERT_TRUE(PumpFramesUntil([&] { return server.HeldCount() == 1; }));
    EXPECT_EQ(engine().GetHttp().ActiveCount(), 1u);

    engine().Destroy(object);
    Step();
    // The handler is still held here, so a count of zero can't come from the answer having
    // arrived.
    EXPECT_EQ(engine().GetHttp().ActiveCount(), 0u) << "the routine's frame took its request along";
    server.ReleaseHeld();
    // Gives a late answer several frames in which it could wrongly resume the routine.
    Step(5);
    EXPECT_FALSE(out.has_value()) << "nothing after the co_await ran on the destroyed owner";
}
