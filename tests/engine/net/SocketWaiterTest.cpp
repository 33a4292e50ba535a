// The socket sets HttpClient waits on, each kind against real sockets: what a look reports must
// be exactly what poll() would tell libcurl, whatever the kind.
#include "net/EpollSocketWaiter.h"
#include "net/PollSocketWaiter.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tovra::Engine;

namespace {

// Holds a factory rather than a waiter, so that each pass of a test starts with an empty set and
// nothing watched for one kind reaches the next. The name only serves the trace that tells which
// kind failed.
struct Kind {
    std::string name;
    std::function<std::unique_ptr<SocketWaiter>()> make;
};

// The epoll entry exists on Linux only. The last entry goes through SocketWaiter::Create, so
// whatever that picks has to meet the same expectations as the kinds named directly.
std::vector<Kind> Kinds()
{
    std::vector<Kind> kinds{{"poll", [] { return std::make_unique<PollSocketWaiter>(); }}};
#if defined(__linux__)
    kinds.push_back({"epoll", [] { return std::make_unique<EpollSocketWaiter>(); }});
#endif
    kinds.push_back({"best", [] { return SocketWaiter::Create(); }});
    return kinds;
}

// A connected pair of stream sockets; `near` is the one watched.
struct Pair {
    int near = -1;
    int far = -1;
    // When socketpair fails, both ends stay at -1: the destructor then closes nothing, and the
    // tests that check `near` stop there.
    Pair()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) == 0) {
            near = ends[0];
            far = ends[1];
        }
    }
    ~Pair()
    {
        CloseNear();
        if (far >= 0) ::close(far);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    // Setting -1 keeps the destructor from closing the number a second time. By then it may belong
    // to another socket, as in the tests that reuse a number.
    void CloseNear()
    {
        if (near >= 0) ::close(near);
        near = -1;
    }
    // No test ever reads the byte, so once sent it leaves `near` readable for the rest of the
    // pass.
    void Send() const { ASSERT_EQ(::write(far, "x", 1), 1); }
};

using Found = std::vector<std::pair<int, int>>;

// Sorts by socket number, so comparisons don't depend on the order in which a kind reports. The
// default timeout of 0 makes it a look that doesn't block. The -7 entry would show up in every
// result if Wait added to the vector instead of replacing its content.
Found Look(SocketWaiter& waiter, int timeoutMs = 0)
{
    std::vector<SocketWaiter::Ready> ready{{-7, 0}}; // stale content must be replaced
    waiter.Wait(timeoutMs, ready);
    Found found;
    for (auto& entry : ready) found.emplace_back(entry.socket, entry.events);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(SocketWaiter, ReportsExactlyTheReadyWatchedSocketsForWhatTheyWereWatchedFor)
{
    constexpr int IN = SocketWaiter::IN;
    constexpr int OUT = SocketWaiter::OUT;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto waiter = kind.make();
        EXPECT_EQ(Look(*waiter), Found{}) << "nothing watched";

        Pair a;
        Pair b;
        ASSERT_GE(a.near, 0);
        ASSERT_GE(b.near, 0);
        waiter->Watch(a.near, IN);
        waiter->Watch(b.near, IN);
        EXPECT_EQ(waiter->Count(), 2u);
        EXPECT_EQ(Look(*waiter), Found{}) << "nothing arrived yet";
        b.Send();
        EXPECT_EQ(Look(*waiter), (Found{{b.near, IN}}));
        EXPECT_EQ(Look(*waiter), (Found{{b.near, IN}})) << "unread data is reported again, as poll() does";
        EXPECT_EQ(Look(*waiter, 60000), (Found{{b.near, IN}})) << "a wait returns at once when something is ready";

        // The byte sent to b is still unread here, so a Watch that added to the old events instead
        // of replacing them would report IN as well.
        waiter->Watch(b.near, OUT); // a change of mind: now only writability counts
        EXPECT_EQ(Look(*waiter), (Found{{b.near, OUT}}));
        waiter->Watch(a.near, IN | OUT);
        // Only OUT comes back for a, since nothing has been sent to it yet. Listing a first
        // matches the sorted result because a was opened first, and new descriptors take the
        // lowest free numbers.
        EXPECT_EQ(Look(*waiter), (Found{{a.near, OUT}, {b.near, OUT}}));
        a.Send();
        EXPECT_EQ(Look(*waiter), (Found{{a.near, IN | OUT}, {b.near, OUT}}));

        waiter->Unwatch(b.near);
        waiter->Unwatch(b.near); // twice: nothing
        waiter->Unwatch(12345);  // never watched: nothing
        EXPECT_EQ(waiter->Count(), 1u);
        EXPECT_EQ(Look(*waiter), (Found{{a.near, IN | OUT}}));
        waiter->Unwatch(a.near);
        EXPECT_EQ(waiter->Count(), 0u);
        EXPECT_EQ(Look(*waiter), Found{});
    }
}

TEST(SocketWaiter, AHangUpIsReportedAsReadableSoLibcurlReadsTheEnd)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto waiter = kind.make();
        Pair pair;
        waiter->Watch(pair.near, SocketWaiter::IN);
        ::close(std::exchange(pair.far, -1));
        // The far end was closed by hand, and std::exchange left -1 there so that the destructor
        // doesn't close it again. The check below masks with IN because a kind may report more
        // events along with the hang-up.
        auto found = Look(*waiter);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, pair.near);
        EXPECT_TRUE(found[0].second & SocketWaiter::IN);
    }
}

TEST(SocketWaiter, ASocketNumberClosedWithoutUnwatchAndReusedIsWatchedAnew)
{
    // A kernel epoll set drops a socket by itself once its last descriptor is closed. A waiter
    // that went by its own record of the number and took the second Watch for no change would
    // never hear from the new socket.
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto waiter = kind.make();
        auto first = std::make_unique<Pair>();
        // Kept apart because CloseNear sets `near` to -1.
        int number = first->near;
        waiter->Watch(number, SocketWaiter::IN);
        first->CloseNear(); // the set is not told
        // If first held 5 and 6, closing 5 makes it the lowest free number, so second gets 5 and 7
        // and its `near` is the number still on record in the waiter.
        Pair second;        // the lowest free numbers come back
        ASSERT_EQ(second.near, number);
        waiter->Watch(second.near, SocketWaiter::IN);
        // Watching a number that is already on record replaces the entry, so it counts once.
        EXPECT_EQ(waiter->Count(), 1u);
        EXPECT_EQ(Look(*waiter), Found{});
        second.Send();
        EXPECT_EQ(Look(*waiter), (Found{{number, SocketWaiter::IN}}));
        // Closes only the far end of first. Its `near` is -1, so the number that second now owns
        // stays open.
        first.reset();
    }
}

TEST(SocketWaiter, AmongManyWatchedOnlyTheFewReadyAreReported)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto waiter = kind.make();
        std::vector<std::unique_ptr<Pair>> pairs;
        // The 300 pairs hold 600 descriptors at once, and the check on `near` stops the test if
        // the process runs out. They are closed at the end of each pass, so the kinds don't add
        // up.
        for (int i = 0; i < 300; ++i) {
            pairs.push_back(std::make_unique<Pair>());
            ASSERT_GE(pairs.back()->near, 0);
            waiter->Watch(pairs.back()->near, SocketWaiter::IN);
        }
        Found expected;
        // One near the start, one in the middle and the very last of those watched.
        for (int i : {3, 150, 299}) {
            pairs[static_cast<std::size_t>(i)]->Send();
            expected.emplace_back(pairs[static_cast<std::size_t>(i)]->near, SocketWaiter::IN);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Look(*waiter), expected);
        // Sockets 3, 150 and 299 now hold two bytes but must still give one entry each. With all
        // 300 ready, a kind that collects events in a buffer of fixed size may not cut the result
        // short.
        for (auto& pair : pairs) pair->Send();
        EXPECT_EQ(Look(*waiter).size(), pairs.size()) << "every ready socket in one look";
    }
}

// A kept-alive connection's socket between two requests: adopted, it may stay in the kernel's
// set while nobody watches it, but it must never be reported then, and watching it again must
// report it exactly as a socket watched for the first time.
TEST(SocketWaiter, AnAdoptedSocketIsReportedOnlyWhileItIsWatched)
{
    constexpr int IN = SocketWaiter::IN;
    constexpr int OUT = SocketWaiter::OUT;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto waiter = kind.make();
        Pair pair;
        ASSERT_GE(pair.near, 0);
        // Adopt comes before the first Watch and Closing ends it. In between, the socket may go in
        // and out of being watched any number of times.
        waiter->Adopt(pair.near);
        waiter->Watch(pair.near, IN);
        pair.Send();
        EXPECT_EQ(Look(*waiter), (Found{{pair.near, IN}}));

        waiter->Unwatch(pair.near);
        EXPECT_EQ(waiter->Count(), 0u);
        EXPECT_EQ(Look(*waiter), Found{}) << "unread data on an idle socket";
        waiter->Watch(pair.near, IN);
        EXPECT_EQ(waiter->Count(), 1u);
        EXPECT_EQ(Look(*waiter), (Found{{pair.near, IN}})) << "watched again for the same events";
        waiter->Unwatch(pair.near);
        waiter->Watch(pair.near, OUT);
        EXPECT_EQ(Look(*waiter), (Found{{pair.near, OUT}})) << "watched again for other events";

        waiter->Unwatch(pair.near);
        ::close(std::exchange(pair.far, -1));
        // The kernel reports a hang-up even for a socket registered for no events, so the waiter
        // itself has to keep it back. The second look checks that the first one left nothing
        // behind that surfaces later.
        EXPECT_EQ(Look(*waiter), Found{}) << "an idle socket's hang-up";
        EXPECT_EQ(Look(*waiter), Found{});
        waiter->Watch(pair.near, IN);
        auto found = Look(*waiter);
        ASSERT_EQ(found.size(), 1u) << "the hang-up, once the socket is watched again";
        EXPECT_TRUE(found[0].second & IN);
        // The socket is still watched and still open here; the destructor of `pair` closes it at
        // the end of the pass.
        waiter->Closing(pair.near);
        EXPECT_EQ(waiter->Count(), 0u) << "a watched socket that closes leaves the count";
        EXPECT_EQ(Look(*waiter), Found{});
    }
}

TEST(SocketWaiter, AClosedAdoptedSocketsNumberServesTheNextSocket)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto waiter = kind.make();
        auto first = std::make_unique<Pair>();
        int number = first->near;
        waiter->Adopt(number);
        waiter->Watch(number, SocketWaiter::IN);
        first->Send();
        waiter->Unwatch(number);
        // Closing is called while the number still means the first socket. After the close the
        // number may already stand for another one, and the waiter would forget the wrong socket.
        waiter->Closing(number);
        first->CloseNear();
        Pair second;
        ASSERT_EQ(second.near, number);
        waiter->Adopt(second.near);
        waiter->Watch(second.near, SocketWaiter::IN);
        EXPECT_EQ(waiter->Count(), 1u);
        EXPECT_EQ(Look(*waiter), Found{}) << "nothing of the first socket's data";
        second.Send();
        EXPECT_EQ(Look(*waiter), (Found{{number, SocketWaiter::IN}}));
        first.reset();
    }
}
