/*
 * Runs the feed against a real engine and server, with the test as the only viewer. Each Step lets
 * the feed compare the engine's state with what it sent before, publish at most one message for
 * the changes, and answer a waiting snapshot request. The tests take a snapshot or cursor first,
 * cause a change, Step, and read on from that point. A batch of one message then shows the change
 * was sent once, and an empty batch shows that quiet frames send nothing.
 */
#include "platform/PayCardPlugin.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"
#include "support/EngineFixture.h"

#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/JavaCall.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/UiSystem.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace Tovra::Engine;
using Tovra::Host::PreviewFeed;
using Tovra::Host::PreviewServer;

namespace {

// The host's test screen through the feed: a late viewer's snapshot, its style sheet, and a
// click sent by id coming back as the journal record the browser waits for.
class PreviewFeedTest : public Tovra::Testing::EngineFixture {};

TEST_F(PreviewFeedTest, SnapshotThenAClickComesBackAsAJournalRecord)
{
    auto& screen = engine().CreateGameObject("Screen");
    auto& document = screen.AddComponent<ScreenDocument>();
    ASSERT_TRUE(document.Load(TOVRA_TEST_SCREEN));
    PreviewServer server(PreviewServer::Options{});
    PreviewFeed feed(engine(), server);
    auto& broadcast = server.Broadcast();
    Step(2);

    // A snapshot is made on demand: the request only leaves a ticket, and the next Step fills it.
    // That is why the wait can be 0 ms.
    auto ticket = broadcast.RequestSnapshot();
    Step();
    auto snapshot = broadcast.WaitSnapshot(ticket, 0ms);
    ASSERT_TRUE(snapshot);
    auto state = nlohmann::json::parse(snapshot->text);
    EXPECT_TRUE(state["snapshot"].get<bool>());
    ASSERT_EQ(state["styleSheets"].size(), 1u);
    httplib::Client client("127.0.0.1", server.Port());
    // The snapshot lists style sheets as paths on the preview server, so the sheet is fetched over
    // HTTP as a browser would do it.
    auto sheet = client.Get(state["styleSheets"][0].get<std::string>());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->status, 200);
    EXPECT_NE(sheet->body.find(".demo-clicked"), std::string::npos);

    auto button = document.Root()->Q<Button>("demo-button");
    ASSERT_TRUE(button);
    // What a screen's code does on a click: a class and a text, both journaled.
    auto status = document.Root()->Q<Label>("demo-status");
    ASSERT_TRUE(status);
    // The button holds this handler, so a strong pointer to the button in it would keep the button
    // alive through itself. The weak pointers are locked on each click and skipped if the element
    // is gone.
    button->SetClicked(screen, [self = std::weak_ptr<Button>(button), label = std::weak_ptr<Label>(status)] {
        if (auto clicked = self.lock()) clicked->AddClass("demo-clicked");
        if (auto text = label.lock()) text->SetText("Clicked 1 time");
    });
    bool inSnapshot = false;
    // The browser can send a click by id only if the snapshot told it about the element, so the
    // button's id must be among the records.
    for (auto& record : state["ui"]) inSnapshot = inSnapshot || record["id"] == button->Id();
    EXPECT_TRUE(inSnapshot);

    engine().GetUi().Click(button->Id());
    Step();
    auto batch = broadcast.WaitMessages(snapshot->sequence, 0ms);
    ASSERT_EQ(batch.messages.size(), 1u);
    auto frame = nlohmann::json::parse(batch.messages[0]);
    // Both changes of one click share a frame, in the order the handler made them: class first,
    // then text.
    EXPECT_EQ(frame["ui"][0], (nlohmann::json{{"op", "addClass"}, {"id", button->Id()}, {"v", "demo-clicked"}}));
    EXPECT_EQ(frame["ui"][1]["op"], "text");
    EXPECT_EQ(frame["ui"][1]["v"], "Clicked 1 time");

    Step(3); // nothing changes: nothing is published
    EXPECT_TRUE(broadcast.WaitMessages(batch.cursor, 0ms).messages.empty());
}

// The card's state rides along only when it changes, and every snapshot has it.
TEST_F(PreviewFeedTest, CardStateIsPublishedWhenItChangesAndInEverySnapshot)
{
    Tovra::Host::PayCardPlugin plugin(engine());
    PreviewServer server(PreviewServer::Options{});
    PreviewFeed feed(engine(), server, &plugin);
    auto& broadcast = server.Broadcast();
    Step();
    std::uint64_t cursor = broadcast.WaitMessages(0, 0ms).cursor;

    auto card = CallStatic<std::shared_ptr<JavaObject>>(engine().GetJavaBridge().Bind("com.tovra.popup.TovraPayCardPlugin"), "getInstance");
    // The arguments are height ratio, vertical position and width ratio, as the expected JSON
    // below shows. The three values are exact in binary, so comparing floats with JSON doubles
    // needs no tolerance.
    Call(card, "setCardConfiguration", 0.5f, 0.75f, 0.25f);
    Call(card, "openURL", std::string("https://shop.example/checkout/9"));
    Step();
    auto batch = broadcast.WaitMessages(cursor, 0ms);
    ASSERT_EQ(batch.messages.size(), 1u);
    auto frame = nlohmann::json::parse(batch.messages[0]);
    EXPECT_EQ(frame["card"],
              (nlohmann::json{{"url", "https://shop.example/checkout/9"},
                              {"heightRatio", 0.5},
                              {"verticalPosition", 0.75},
                              {"widthRatio", 0.25},
                              {"force", false},
                              {"presented", true}}));

    Step(2);
    EXPECT_TRUE(broadcast.WaitMessages(batch.cursor, 0ms).messages.empty()) << "an unchanged card is not sent again";
    auto ticket = broadcast.RequestSnapshot();
    Step();
    auto snapshot = broadcast.WaitSnapshot(ticket, 0ms);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(nlohmann::json::parse(snapshot->text)["card"], frame["card"]);

    ASSERT_TRUE(plugin.Queue(Tovra::Host::CardReport::Dismissed));
    Step();
    // The snapshot's sequence still serves as the cursor, as nothing was published since. The
    // dismissal is then the single new message, and it sends the card as null.
    batch = broadcast.WaitMessages(snapshot->sequence, 0ms);
    ASSERT_EQ(batch.messages.size(), 1u);
    EXPECT_TRUE(nlohmann::json::parse(batch.messages[0])["card"].is_null());
}

} // namespace
