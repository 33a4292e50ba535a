/*
 * Checks the queue that carries work from any thread into the engine's next frame. Work is posted,
 * shown not to have run yet, then drained by Step, and the order, frame number or log is compared.
 * The lambdas write to locals of the test body, so they have to run before it returns.
 */
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/PostQueueFullError.h>

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Tovra::Engine;
using ::testing::ElementsAre;

namespace {

class EnginePost : public Tovra::Testing::EngineFixture {};

TEST_F(EnginePost, RunsNextFrameInPostingOrderFromAnyThread)
{
    std::vector<int> ran;
    std::uint64_t frameSeen = 0;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) engine().Post([&ran, i] { ran.push_back(i); });
    });
    // Joining first means all 100 items are queued before the main thread posts, so the order is
    // fixed.
    poster.join();
    engine().Post([&] { frameSeen = engine().Time().frameCount; });
    EXPECT_TRUE(ran.empty());
    Step();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(frameSeen, 1u);
}

TEST_F(EnginePost, WorkPostedWhileRunningWaitsForTheNextFrameAndAFailureStopsNothing)
{
    LogCapture log;
    std::vector<std::string> ran;
    engine().Post([&] {
        ran.push_back("first");
        // Posted while the queue is being drained: it must miss this frame and run in the second
        // Step.
        engine().Post([&] { ran.push_back("posted during the frame"); });
    });
    engine().Post([] { throw std::runtime_error("broken"); });
    engine().Post([&] { ran.push_back("after the failure"); });
    Step();
    EXPECT_THAT(ran, ElementsAre("first", "after the failure"));
    EXPECT_THAT(log.Lines(LogLevel::Error), ElementsAre("Error in posted work: broken"));
    Step();
    EXPECT_THAT(ran, ElementsAre("first", "after the failure", "posted during the frame"));
}

// A poster never blocks: a full queue refuses with a clear error and loses nothing queued.
TEST_F(EnginePost, AFullQueueRefusesAtOnceAndKeepsWhatItHolds)
{
    int ran = 0;
    for (std::size_t i = 0; i < PostQueue::DEFAULT_CAPACITY; ++i) engine().Post([&] { ++ran; });
    try {
        // Adds 1000 so that a refused item that ran anyway would stand out in the final count.
        engine().Post([&] { ran += 1000; });
        FAIL() << "a full queue took more work";
    } catch (const PostQueueFullError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("queue is full"));
    }
    // The queue is still full here, and a null callable must give std::invalid_argument all the
    // same.
    EXPECT_THROW(engine().Post(nullptr), std::invalid_argument);
    Step();
    EXPECT_EQ(ran, static_cast<int>(PostQueue::DEFAULT_CAPACITY));
    engine().Post([&] { ++ran; }); // room again
    Step();
    EXPECT_EQ(ran, static_cast<int>(PostQueue::DEFAULT_CAPACITY) + 1);
}

} // namespace
