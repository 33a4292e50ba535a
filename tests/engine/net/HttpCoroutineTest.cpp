#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpClientAccess.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/HttpPump.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Testing::LoopbackServer;
using Tovra::Testing::PumpUntil;
using namespace std::chrono_literals;

namespace {

// The smallest coroutine that can await a request: starts at once, parks at its end, and its
// frame dies with this object (so a coroutine that is never resumed still frees its locals).
class Job {
public:
    struct promise_type {
        std::exception_ptr failure;
        Job get_return_object() { return Job(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }
    };

    explicit Job(std::coroutine_handle<promise_type> handle)
        : handle(handle)
    {}
    Job(Job&& other) noexcept
        : handle(std::exchange(other.handle, {}))
    {}
    Job& operator=(Job&&) = delete;
    ~Job()
    {
        if (handle) handle.destroy();
    }

    bool Finished() const { return handle && handle.done(); }
    std::exception_ptr Failure() const { return handle.promise().failure; }
    void Destroy() { std::exchange(handle, {}).destroy(); }

private:
    std::coroutine_handle<promise_type> handle;
};

class HttpCoroutine : public ::testing::Test {
protected:
    HttpCoroutine()
    {
        server.Get("/fast",
                   [](const httplib::Request& req, httplib::Response& res) { res.set_content("answer " + req.path, "text/plain"); });
        server.Get("/second", [](const httplib::Request&, httplib::Response& res) { res.set_content("second", "text/plain"); });
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            server.HoldUntilReleased();
            res.set_content("late", "text/plain");
        });
    }

    // One frame of a host loop: wait for activity, then exactly one Poll.
    void Frame()
    {
        Tovra::Engine::HttpClientAccess::WaitForActivity(client, 5);
        ++polls;
        client.Poll();
    }

    LoopbackServer server;
    HttpClient client;
    int polls = 0;
};

} // namespace

TEST_F(HttpCoroutine, ResumesInsideThePollThatCompletesTheRequest)
{
    struct Seen {
        int firstResumedAt = -1;
        int secondResumedAt = -1;
        std::string firstBody, secondBody;
    } seen;
    HttpRequest first(client, HttpMethod::Get, server.Url("/fast"));
    first.Send();
    // The continuation also starts a new request from inside Poll and awaits it.
    auto job = [](HttpRequest& request, HttpClient& client, std::string next, const int& polls, Seen& seen) -> Job {
        HttpRequest& done = co_await request;
        seen.firstResumedAt = polls;
        seen.firstBody = done.Body();
        HttpRequest second(client, HttpMethod::Get, next);
        second.Send();
        co_await second;
        seen.secondResumedAt = polls;
        seen.secondBody = second.Body();
    }(first, client, server.Url("/second"), polls, seen);

    int firstDoneAt = -1;
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!job.Finished() && std::chrono::steady_clock::now() < until) {
        bool wasDone = first.IsDone();
        Frame();
        if (!wasDone && first.IsDone()) firstDoneAt = polls;
    }
    ASSERT_TRUE(job.Finished());
    EXPECT_FALSE(job.Failure());
    EXPECT_EQ(seen.firstResumedAt, firstDoneAt);
    EXPECT_GT(seen.secondResumedAt, seen.firstResumedAt);
    EXPECT_EQ(seen.firstBody, "answer /fast");
    EXPECT_EQ(seen.secondBody, "second");
    EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST_F(HttpCoroutine, AwaitingADoneRequestDoesNotSuspendAndAnUnsentOneThrows)
{
    HttpRequest done(client, HttpMethod::Get, server.Url("/fast"));
    done.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return done.IsDone(); }, 10s));
    bool ran = false;
    auto immediate = [](HttpRequest& request, bool& ran) -> Job {
        co_await request;
        ran = true;
    }(done, ran);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(immediate.Finished());

    HttpRequest unsent(client, HttpMethod::Get, server.Url("/fast"));
    auto failing = [](HttpRequest& request) -> Job { co_await request; }(unsent);
    ASSERT_TRUE(failing.Finished()) << "an unsent request must not park its waiter forever";
    EXPECT_THROW(std::rethrow_exception(failing.Failure()), HttpError);
}

// The usual shape of game code: the coroutine owns its request. Dropping the coroutine while it
// waits must abort the transfer, and nothing may resume the dead frame later.
TEST_F(HttpCoroutine, DestroyingASuspendedCoroutineAbortsItsRequest)
{
    bool resumed = false;
    auto job = [](HttpClient& client, std::string url, bool& resumed) -> Job {
        HttpRequest request(client, HttpMethod::Get, url);
        request.Send();
        co_await request;
        resumed = true;
    }(client, server.Url("/hold"), resumed);
    ASSERT_TRUE(PumpUntil(
        client, [&] { return server.HeldCount() == 1; }, 10s));
    EXPECT_EQ(client.ActiveCount(), 1u);

    job.Destroy();
    EXPECT_EQ(client.ActiveCount(), 0u);
    server.ReleaseHeld();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(resumed);
}

// Two requests finish in one Poll; whichever waiter runs first destroys the other request.
// The second waiter must be skipped, not resumed through a dangling pointer.
TEST_F(HttpCoroutine, AWaiterMayDestroyAnotherRequestFinishedInTheSamePoll)
{
    std::optional<HttpRequest> requests[2];
    int resumedCount = 0;
    bool otherWasDone = false;
    auto waiter = [](std::optional<HttpRequest>& mine, std::optional<HttpRequest>& other, int& resumedCount, bool& otherWasDone) -> Job {
        co_await *mine;
        ++resumedCount;
        otherWasDone = other.has_value() && other->IsDone();
        other.reset();
    };
    for (auto& request : requests) {
        request.emplace(client, HttpMethod::Get, server.Url("/hold"));
        request->Send();
    }
    Job first = waiter(requests[0], requests[1], resumedCount, otherWasDone);
    Job second = waiter(requests[1], requests[0], resumedCount, otherWasDone);
    ASSERT_TRUE(PumpUntil(
        client, [&] { return server.HeldCount() == 2; }, 10s));

    // Let both answers land in the client's sockets before the one Poll that reads them.
    server.ReleaseHeld();
    ASSERT_TRUE(server.WaitForResponses(2, 10s));
    ASSERT_TRUE(PumpUntil(
        client, [&] { return resumedCount > 0; }, 10s));
    EXPECT_TRUE(otherWasDone) << "both requests should have finished in the same Poll";
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(resumedCount, 1);
    EXPECT_EQ(first.Finished() + second.Finished(), 1);
    EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST_F(HttpCoroutine, DestroyingTheClientNeverResumesWaiters)
{
    auto owned = std::make_unique<HttpClient>();
    HttpRequest request(*owned, HttpMethod::Get, server.Url("/hold"));
    request.Send();
    bool resumed = false;
    auto job = [](HttpRequest& request, bool& resumed) -> Job {
        co_await request;
        resumed = true;
    }(request, resumed);
    ASSERT_TRUE(PumpUntil(
        *owned, [&] { return server.HeldCount() == 1; }, 10s));
    owned.reset();
    EXPECT_TRUE(request.IsDone());
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(job.Finished());
}

// A waiter may even shut the whole client down from inside Poll; Poll must then touch nothing
// of it again, and the other waiter queued in the same Poll is never resumed.
TEST_F(HttpCoroutine, AWaiterMayDestroyTheClientItIsResumedFrom)
{
    auto owned = std::make_unique<HttpClient>();
    HttpClient* raw = owned.get();
    std::optional<HttpRequest> requests[2];
    int resumedCount = 0;
    auto waiter = [](HttpRequest& mine, std::unique_ptr<HttpClient>& client, int& resumedCount) -> Job {
        co_await mine;
        ++resumedCount;
        client.reset();
    };
    std::vector<Job> jobs;
    for (auto& request : requests) {
        request.emplace(*owned, HttpMethod::Get, server.Url("/hold"));
        request->Send();
        jobs.push_back(waiter(*request, owned, resumedCount));
    }
    ASSERT_TRUE(PumpUntil(
        *raw, [&] { return server.HeldCount() == 2; }, 10s));
    server.ReleaseHeld();
    ASSERT_TRUE(server.WaitForResponses(2, 10s));
    auto until = std::chrono::steady_clock::now() + 10s;
    while (owned && std::chrono::steady_clock::now() < until) {
        Tovra::Engine::HttpClientAccess::WaitForActivity(*raw, 5);
        raw->Poll();
    }
    ASSERT_FALSE(owned);
    EXPECT_EQ(resumedCount, 1);
    EXPECT_TRUE(requests[0]->IsDone() && requests[1]->IsDone());
}

namespace {

// A coroutine whose exception leaves resume(), as a task type that rethrows would let it.
struct Rethrowing {
    struct promise_type {
        Rethrowing get_return_object() { return Rethrowing(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { throw; }
    };
    explicit Rethrowing(std::coroutine_handle<promise_type> handle)
        : handle(handle)
    {}
    Rethrowing(Rethrowing&& other) noexcept
        : handle(std::exchange(other.handle, {}))
    {}
    Rethrowing& operator=(Rethrowing&&) = delete;
    ~Rethrowing()
    {
        if (handle) handle.destroy();
    }
    std::coroutine_handle<promise_type> handle;
};

} // namespace

// Three requests finish in one Poll and the first waiter throws: the others wait for the next
// Poll, and one of them destroyed in between is skipped there, not resumed through a dangling
// pointer.
TEST_F(HttpCoroutine, AfterAWaiterThrowsTheRestResumeNextPollAndADestroyedOneIsSkipped)
{
    constexpr int COUNT = 3;
    std::optional<HttpRequest> requests[COUNT];
    bool resumed[COUNT] = {};
    std::vector<Rethrowing> jobs;
    for (int i = 0; i < COUNT; ++i) {
        requests[i].emplace(client, HttpMethod::Get, server.Url("/hold"));
        requests[i]->Send();
        jobs.push_back([](HttpRequest& request, bool& resumed) -> Rethrowing {
            co_await request;
            resumed = true;
            throw std::runtime_error("waiter failed");
        }(*requests[i], resumed[i]));
    }
    ASSERT_TRUE(PumpUntil(
        client, [&] { return server.HeldCount() == COUNT; }, 10s));
    server.ReleaseHeld();
    ASSERT_TRUE(server.WaitForResponses(COUNT, 10s));

    auto count = [&] { return std::count(std::begin(resumed), std::end(resumed), true); };
    int throwingPolls = 0;
    auto frame = [&] {
        try {
            Frame();
        } catch (const std::runtime_error&) {
            ++throwingPolls;
        }
    };
    auto until = std::chrono::steady_clock::now() + 10s;
    while (count() == 0 && std::chrono::steady_clock::now() < until) frame();
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(throwingPolls, 1);
    int doneWaiting = 0;
    for (int i = 0; i < COUNT; ++i) doneWaiting += !resumed[i] && requests[i]->IsDone();
    ASSERT_EQ(doneWaiting, COUNT - 1) << "all three should have finished in the same Poll";

    int dropped = resumed[COUNT - 1] ? COUNT - 2 : COUNT - 1; // the last still waiting
    requests[dropped].reset();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(count(), COUNT - 1);
    EXPECT_FALSE(resumed[dropped]);
    EXPECT_EQ(throwingPolls, 2);
    EXPECT_EQ(client.ActiveCount(), 0u);
}
