/*
 * Drives coroutine tasks and checks that a value or an exception reaches whoever awaits the task,
 * reads it or attached a continuation. Tests built on a TaskSource complete a task by hand and
 * need no frame, while tasks that await NextFrame or WaitForSeconds move on when the fixture's
 * Step() runs the engine. The last two tests build their own Engine in an inner scope, so that its
 * destruction with a task still suspended can be judged from outside.
 */
#include "support/EngineFixture.h"

#include <tovra/engine/async/NextFrame.h>
#include <tovra/engine/async/Task.h>
#include <tovra/engine/async/TaskSource.h>
#include <tovra/engine/async/WaitForSeconds.h>
#include <tovra/engine/core/Log.h>

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>

using namespace Tovra::Engine;
using ::testing::ElementsAre;
using Tovra::Testing::EngineFixture;

namespace {

class Tasks : public EngineFixture {};

Task<int> Twice(Task<int> input)
{
    int v = co_await input;
    co_return v * 2;
}

Task<int> FailsAfterAFrame()
{
    co_await NextFrame();
    throw std::runtime_error("backend said no");
}

Task<std::string> Chain()
{
    try {
        co_await FailsAfterAFrame();
    } catch (const std::runtime_error& e) {
        co_return std::string("caught: ") + e.what();
    }
    co_return "not reached";
}

// The coroutine keeps the reference across its suspension, so the caller's counter must outlive
// the task.
Task<> Delayed(double seconds, int& hits)
{
    co_await WaitForSeconds(seconds);
    ++hits;
}

} // namespace

TEST_F(Tasks, StartEagerlyAndCompleteOnceWithTheValue)
{
    TaskSource<int> source;
    auto doubled = Twice(source.GetTask());
    EXPECT_FALSE(doubled.IsDone());
    source.SetResult(21);
    // SetResult resumes Twice before returning: the 21 is doubled to 42 without any Step().
    ASSERT_TRUE(doubled.IsDone());
    EXPECT_EQ(doubled.Get(), 42);
    EXPECT_THROW(source.SetResult(1), std::logic_error);
    EXPECT_EQ(Task<int>::FromResult(5).Get(), 5);
}

TEST_F(Tasks, ErrorsPropagateThroughCoAwaitAndGet)
{
    auto chained = Chain();
    Step();
    ASSERT_TRUE(chained.IsDone());
    EXPECT_EQ(chained.Get(), "caught: backend said no");

    auto failing = FailsAfterAFrame();
    // The two exception types tell misuse from failure: reading too early is a logic_error, the
    // task's own error a runtime_error.
    EXPECT_THROW(failing.Get(), std::logic_error); // not done yet
    Step();
    EXPECT_TRUE(failing.HasError());
    EXPECT_THROW(failing.Get(), std::runtime_error);
}

TEST_F(Tasks, ThenRunsOnCompletionOrAtOnceWhenAlreadyDone)
{
    TaskSource<int> source;
    std::vector<std::string> seen;
    source.GetTask().Then([&](const Task<int>& t) { seen.push_back("late " + std::to_string(t.Get())); });
    source.SetResult(7);
    source.GetTask().Then([&](const Task<int>& t) { seen.push_back("now " + std::to_string(t.Get())); });
    EXPECT_THAT(seen, ElementsAre("late 7", "now 7"));
}

TEST_F(Tasks, FireAndForgetFinishesAndAnUnobservedErrorIsLogged)
{
    LogCapture log;
    int hits = 0;
    Delayed(0.5, hits); // handle dropped at once
    FailsAfterAFrame(); // nobody ever looks at this one
    // 30 steps of 1/60 s add up to 0.5 s, the delay that Delayed waits for.
    Step(30, 1.0 / 60);
    EXPECT_EQ(hits, 1);
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Unobserved task error: backend said no"));
}

TEST_F(Tasks, AnAbandonedSourceFailsItsTask)
{
    Task<int> task;
    {
        TaskSource<int> source;
        // The handle outlives the source, which is destroyed at the closing brace without having
        // set a result.
        task = source.GetTask();
    }
    ASSERT_TRUE(task.IsDone());
    EXPECT_THROW(task.Get(), std::runtime_error);
}

TEST(TasksShutdown, AnEngineGoingAwayDestroysSuspendedTasksWithoutResumingThem)
{
    int hits = 0;
    bool released = false;
    {
        Tovra::Testing::TempDir dir;
        Tovra::Testing::TestEngineParts parts;
        Engine engine(Tovra::Testing::MakeTestEngineOptions(dir.Path(), parts));
        struct Flag {
            explicit Flag(bool& f)
                : f(f)
            {}
            ~Flag() { f = true; }
            bool& f;
        };
        // The references are parameters, not captures, because parameters live in the coroutine
        // frame while captures stay in the lambda object, which is destroyed before the engine.
        auto pending = [](int& h, bool& r) -> Task<> {
            // Lives in the suspended frame, so its destructor reports when that frame is
            // destroyed, even though the line after the wait never runs.
            Flag flag(r);
            co_await WaitForSeconds(100);
            ++h;
        };
        pending(hits, released);
        EXPECT_EQ(engine.GetTaskRegistry().Count(), 1u);
        engine.Tick();
    }
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(released);
}

TEST(TasksShutdown, AContinuationOnATaskThatNeverCompletesLeaksNothing)
{
    bool called = false;
    {
        Tovra::Testing::TempDir dir;
        Tovra::Testing::TestEngineParts parts;
        Engine engine(Tovra::Testing::MakeTestEngineOptions(dir.Path(), parts));
        auto pending = []() -> Task<int> {
            co_await WaitForSeconds(100);
            co_return 1;
        }();
        // The handle was declared after the engine and is destroyed first, leaving the engine to
        // tear down a suspended task that still has a continuation.
        pending.Then([&](const Task<int>&) { called = true; });
    }
    EXPECT_FALSE(called); // and, under the sanitizers, nothing is leaked
}
