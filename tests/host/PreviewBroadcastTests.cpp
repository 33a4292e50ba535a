/*
 * Drives the message queue between one publisher and its viewers on a single thread, with waits
 * short enough to show what is ready. Messages are numbered from 1, and a reader passes the last
 * number it has seen to get what follows. A snapshot carries such a number too, so a viewer can go
 * from it to the messages without a gap or a repeat.
 */
#include "preview/PreviewBroadcast.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tovra::Host::PreviewBroadcast;

namespace {

TEST(PreviewBroadcast, AViewerTooFarBehindIsToldToResync)
{
    PreviewBroadcast broadcast(2);
    for (int i = 1; i <= 3; ++i) broadcast.Publish(std::to_string(i));

    // Room for 2 keeps messages 2 and 3. Cursor 0 still needs message 1, so it is lost; cursor 1
    // needs just the two kept.
    auto behind = broadcast.WaitMessages(0, 0ms);
    EXPECT_TRUE(behind.lost);

    auto caughtUp = broadcast.WaitMessages(1, 0ms);
    EXPECT_FALSE(caughtUp.lost);
    EXPECT_EQ(caughtUp.messages, (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(caughtUp.cursor, 3u);

    auto quiet = broadcast.WaitMessages(3, 10ms);
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_FALSE(quiet.lost || quiet.closed);
}

TEST(PreviewBroadcast, ASnapshotContinuesAfterWhatItCovers)
{
    PreviewBroadcast broadcast;
    broadcast.Publish("a");
    auto ticket = broadcast.RequestSnapshot();
    EXPECT_FALSE(broadcast.WaitSnapshot(ticket, 0ms));
    broadcast.PublishSnapshot("state");
    EXPECT_FALSE(broadcast.SnapshotWanted());
    auto snapshot = broadcast.WaitSnapshot(ticket, 0ms);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->text, "state");
    broadcast.Publish("b");
    EXPECT_EQ(broadcast.WaitMessages(snapshot->sequence, 0ms).messages, std::vector<std::string>{"b"});

    broadcast.Close();
    // Past "b" nothing is pending, so only the close can end this wait.
    EXPECT_TRUE(broadcast.WaitMessages(snapshot->sequence + 1, 1s).closed);
    EXPECT_FALSE(broadcast.WaitSnapshot(broadcast.RequestSnapshot(), 1s));
}

} // namespace
