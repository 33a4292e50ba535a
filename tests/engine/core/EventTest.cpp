/*
 * Checks that an event calls its listeners in subscription order and that a token removes one
 * listener once. It also covers listeners that change the list during an invocation, and Set,
 * which swaps all listeners for one or for none.
 */
#include <tovra/engine/core/Event.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace Tovra::Engine;
using ::testing::ElementsAre;

TEST(Event, InvokesInSubscriptionOrderAndUnsubscribesByToken)
{
    Event<const std::string&> e;
    std::vector<std::string> calls;
    e.Invoke("nobody listens"); // does nothing
    auto a = e.Subscribe([&](const std::string& s) { calls.push_back("a:" + s); });
    e.Subscribe([&](const std::string& s) { calls.push_back("b:" + s); });
    e.Invoke("1");
    EXPECT_TRUE(e.Unsubscribe(a));
    EXPECT_FALSE(e.Unsubscribe(a));
    e.Invoke("2");
    EXPECT_THAT(calls, ElementsAre("a:1", "b:1", "b:2"));
}

TEST(Event, ChangesDuringAnInvocationTakeEffectFromTheNextOne)
{
    Event<> e;
    std::vector<std::string> calls;
    EventToken second = 0;
    e.Subscribe([&] {
        calls.push_back("first");
        // The token is captured by reference because it is assigned after this listener is
        // registered.
        e.Unsubscribe(second);
        e.Subscribe([&] { calls.push_back("added"); });
    });
    second = e.Subscribe([&] { calls.push_back("second"); });
    e.Invoke();
    EXPECT_THAT(calls, ElementsAre("first", "second"));
    calls.clear();
    e.Invoke();
    // The first pass queued one "added" listener; this pass runs it and subscribes another, which
    // again has to wait.
    EXPECT_THAT(calls, ElementsAre("first", "added"));
}

TEST(Event, SetReplacesAllListenersAndEmptySetClears)
{
    Event<> e;
    int old = 0, fresh = 0;
    e.Subscribe([&] { ++old; });
    e.Subscribe([&] { ++old; });
    e.Set([&] { ++fresh; });
    e.Invoke();
    EXPECT_EQ(old, 0);
    EXPECT_EQ(fresh, 1);
    e.Set(nullptr);
    EXPECT_FALSE(e.HasListeners());
    e.Invoke();
    EXPECT_EQ(fresh, 1);
}
