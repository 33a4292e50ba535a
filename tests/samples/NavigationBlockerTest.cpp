/*
 * Drives the navigation blocker on small hand-built screens and checks its element, its log lines
 * and its timing. Blocking adds the "visible" class and displays the element; unblocking removes
 * the class at once and schedules the hide for 200 ms later, which the tests reach by stepping the
 * engine clock. The blocker is a single instance per engine, created by the first call to
 * Instance(), so a screen has to be added before that call unless the test is about having none.
 * Other tests cover reuse of an element the screen already has, clicks, duplicates and the choice
 * of document.
 */
#include "store/NavigationBlocker.h"

#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/UiSystem.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::NavigationBlocker;

namespace {

// A screen document whose root holds a panel with a button, the usual shape of a store screen.
class NavigationBlockerTest : public Tovra::Testing::EngineFixture {
protected:
    // The root gets exactly one child, the panel, so an appended blocker ends up at index 1.
    ScreenDocument& AddScreen(const std::string& objectName = "screen")
    {
        auto& document = engine().CreateGameObject(objectName).AddComponent<ScreenDocument>();
        auto panel = VisualElement::Create();
        panel->SetName("panel");
        panel->Add(VisualElement::Create<Button>());
        document.Root()->Add(panel);
        return document;
    }
    // Empty when the element itself has no display value, which is different from Display::None:
    // the sheet may still hide such an element.
    static std::optional<Display> DisplayOf(const VisualElement& element) { return element.GetStyleAs<Display>(StyleProperty::Display); }
    // Counts matches at any depth below the root but not the root itself; each comparison adds 0
    // or 1.
    static int CountNamed(VisualElement& root, const std::string& name)
    {
        int count = 0;
        for (const auto& child : root.Children()) count += (child->Name() == name) + CountNamed(*child, name);
        return count;
    }
};

TEST_F(NavigationBlockerTest, FirstBlockCreatesTheBlockerAndShowsItAboveTheScreen)
{
    auto& document = AddScreen();
    // Shows that adding a screen creates no blocker; the call to Instance() below does.
    ASSERT_EQ(engine().Find(NavigationBlocker::OBJECT_NAME), nullptr);
    // Starts after the screen is built, so the exact comparison at the end covers only what
    // blocking logs.
    LogCapture log;

    NavigationBlocker::Instance().BlockNavigation();

    auto* object = engine().Find(NavigationBlocker::OBJECT_NAME);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->KeptAcrossLoads());
    EXPECT_EQ(object->GetComponent<NavigationBlocker>(), &NavigationBlocker::Instance());
    const auto& root = document.Root();
    ASSERT_EQ(root->ChildCount(), 2u);
    auto element = root->ChildAt(1);
    EXPECT_EQ(element, NavigationBlocker::Instance().Element()) << "the root's last child";
    EXPECT_EQ(element->Name(), "navigation-blocker");
    EXPECT_EQ(element->Classes(), (std::vector<std::string>{"navigation-blocker", "visible"}));
    EXPECT_EQ(DisplayOf(*element), Display::Flex);
    EXPECT_EQ(engine().GetUi().FindById(element->Id()), element) << "part of the registered tree";
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Navigation blocked"});
}

TEST_F(NavigationBlockerTest, AnExistingElementIsReusedUnchanged)
{
    auto& document = AddScreen();
    auto own = VisualElement::Create();
    own->SetName("navigation-blocker");
    own->AddClass("overlay");
    // Placed first on purpose: had the blocker moved the element to the end, the index check below
    // would fail.
    document.Root()->Insert(0, own);
    std::vector<std::string> trace;
    document.Root()->RegisterClickCallback([&](ClickEvent&) { trace.push_back("root.up"); }, Phase::BubbleUp);

    auto& blocker = NavigationBlocker::Instance();
    blocker.BlockNavigation();
    EXPECT_EQ(blocker.Element(), own);
    EXPECT_EQ(CountNamed(*document.Root(), "navigation-blocker"), 1);
    EXPECT_EQ(own->IndexInParent(), 0u) << "left where the screen put it";
    // The "navigation-blocker" class is missing here because an element found on the screen gains
    // only "visible".
    EXPECT_EQ(own->Classes(), (std::vector<std::string>{"overlay", "visible"}));
    EXPECT_EQ(DisplayOf(*own), Display::Flex);

    // The click must bubble up to the root, whereas an element created by the blocker stops it, as
    // the click test further down shows.
    own->DispatchClick();
    EXPECT_EQ(trace, std::vector<std::string>{"root.up"}) << "no click handler was added to the screen's element";

    blocker.UnblockNavigation();
    // 250 ms in one frame, past the 200 ms hide delay.
    Step(1, 0.25);
    EXPECT_EQ(own->Classes(), std::vector<std::string>{"overlay"});
    EXPECT_EQ(DisplayOf(*own), Display::None);
}

TEST_F(NavigationBlockerTest, UnblockTakesTheClassAtOnceAndHidesTwoHundredMillisecondsLater)
{
    AddScreen();
    auto& blocker = NavigationBlocker::Instance();
    const auto& element = blocker.Element();
    blocker.BlockNavigation();
    LogCapture log;

    blocker.UnblockNavigation();
    EXPECT_FALSE(element->HasClass("visible"));
    EXPECT_EQ(DisplayOf(*element), Display::Flex) << "still displayed while the sheet fades it";
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Navigation unblocked"});

    // Steps to 199 ms and then to 201 ms, just either side of the delay.
    Step(1, 0.199);
    EXPECT_EQ(DisplayOf(*element), Display::Flex) << "not before 200 ms";
    Step(1, 0.002);
    EXPECT_EQ(DisplayOf(*element), Display::None);

    // A block inside the interval cancels the pending hide: a checkout that starts right after
    // another ended stays covered.
    blocker.BlockNavigation();
    // The hide is due at 200 ms, but the block at 100 ms cancels it. The clock then reaches 210 ms
    // and runs one more second, so a hide that was merely late would show up as well.
    blocker.UnblockNavigation();
    Step(1, 0.1);
    blocker.BlockNavigation();
    Step(1, 0.11);
    Step(10, 0.1);
    EXPECT_EQ(DisplayOf(*element), Display::Flex);
    EXPECT_TRUE(element->HasClass("visible"));

    // Two unblocks leave one hide, 200 ms after the latest.
    blocker.UnblockNavigation();
    // The second unblock comes at 150 ms and moves the hide from 200 to 350 ms. At 300 ms the
    // element is still displayed, at 360 ms it is gone.
    Step(1, 0.15);
    blocker.UnblockNavigation();
    Step(1, 0.15);
    EXPECT_EQ(DisplayOf(*element), Display::Flex);
    Step(1, 0.06);
    EXPECT_EQ(DisplayOf(*element), Display::None);
}

TEST_F(NavigationBlockerTest, UnblockWithoutBlockStillSchedulesTheHideAndLogs)
{
    AddScreen();
    auto& blocker = NavigationBlocker::Instance();
    const auto& element = blocker.Element();
    // Taken after the blocker exists and compared as a difference, so callbacks scheduled earlier
    // do not matter.
    const auto scheduledBefore = engine().GetUi().ScheduledCount();
    LogCapture log;

    blocker.UnblockNavigation();
    EXPECT_EQ(element->Classes(), std::vector<std::string>{"navigation-blocker"});
    EXPECT_EQ(engine().GetUi().ScheduledCount(), scheduledBefore + 1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Navigation unblocked"});
    EXPECT_FALSE(DisplayOf(*element).has_value()) << "the sheet keeps it hidden until then";
    // Lands exactly on the delay, which is already enough for the hide to run.
    Step(1, 0.2);
    EXPECT_EQ(DisplayOf(*element), Display::None);
}

TEST_F(NavigationBlockerTest, AClickOnTheShownBlockerReachesNoAncestorBubbleUpHandler)
{
    auto& document = AddScreen();
    std::vector<std::string> trace;
    // The handlers copy the tag, because the parameter is gone by the time a click arrives, and
    // share the trace by reference to record one common order.
    auto watch = [&](VisualElement& e, const std::string& tag) {
        e.RegisterClickCallback([&trace, tag](ClickEvent&) { trace.push_back(tag + ".down"); }, Phase::TrickleDown);
        e.RegisterClickCallback([&trace, tag](ClickEvent&) { trace.push_back(tag + ".up"); }, Phase::BubbleUp);
    };
    // The blocker sits under an inner root here, so there are two ancestors to watch.
    auto inner = VisualElement::Create();
    document.Root()->Add(inner);
    watch(*document.Root(), "root");
    watch(*inner, "inner");
    auto& blocker = NavigationBlocker::Instance();
    // The blocker appends to the document root; move it under `inner` with its handler intact.
    inner->Add(blocker.Element());
    blocker.BlockNavigation();

    // Sent by id through the UI system, with a frame stepped before the trace is read. Both
    // ancestors see the click on its way down, root first, and neither sees it on the way up.
    engine().GetUi().Click(blocker.Element()->Id());
    Step(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"root.down", "inner.down"}));
}

TEST_F(NavigationBlockerTest, ASecondBlockerDestroysItsOwnObject)
{
    auto& document = AddScreen();
    auto* first = &NavigationBlocker::Instance();

    auto& extra = engine().CreateGameObject("ExtraBlocker");
    extra.AddComponent<NavigationBlocker>();
    // The object is marked destroyed at once but is released only with the next frame, so the
    // reference may still be read here and is not used after Step.
    EXPECT_TRUE(extra.IsDestroyed());
    EXPECT_EQ(&NavigationBlocker::Instance(), first);
    EXPECT_FALSE(first->IsDestroyed());
    // The duplicate must not leave a second element on the screen.
    EXPECT_EQ(CountNamed(*document.Root(), "navigation-blocker"), 1);
    Step(1);
    EXPECT_EQ(engine().Find("ExtraBlocker"), nullptr);
    EXPECT_EQ(&NavigationBlocker::Instance(), first);
}

TEST_F(NavigationBlockerTest, WithoutAUiDocumentItLogsOnceAndDoesNothing)
{
    LogCapture log;
    auto& blocker = NavigationBlocker::Instance();
    blocker.BlockNavigation();
    blocker.UnblockNavigation();
    NavigationBlocker::Instance().BlockNavigation();

    EXPECT_EQ(blocker.Element(), nullptr);
    // Four calls, one entry: the error is not repeated, and neither "Navigation blocked" nor
    // "Navigation unblocked" is logged.
    EXPECT_EQ(log.Entries(), (std::vector<LogEntry>{{LogLevel::Error, "No UI document found in the scene"}}));
    EXPECT_EQ(engine().GetUi().ScheduledCount(), 0u);
    // Further frames must also run without a document.
    Step(2);
}

TEST_F(NavigationBlockerTest, TheSceneSettingChoosesTheDocument)
{
    auto& first = AddScreen("first");
    auto& second = AddScreen("second");
    auto& object = engine().CreateGameObject(NavigationBlocker::OBJECT_NAME);
    // Inactive while the component is added, so uiDocument is set before the blocker starts and
    // picks its document.
    object.SetActive(false);
    auto& blocker = object.AddComponent<NavigationBlocker>();
    blocker.uiDocument = &second;
    object.SetActive(true);

    // Instance() has to adopt the component placed in the scene instead of creating another.
    EXPECT_EQ(&NavigationBlocker::Instance(), &blocker);
    ASSERT_NE(blocker.Element(), nullptr);
    // The second screen is chosen, so taking the first document in the scene would fail here.
    EXPECT_EQ(blocker.Element()->Parent(), second.Root().get());
    EXPECT_EQ(first.Root()->Q("navigation-blocker"), nullptr);
}

TEST_F(NavigationBlockerTest, AFreshEngineGetsAFreshBlocker)
{
    AddScreen();
    NavigationBlocker::Instance();
    // The instance must not outlive its engine: after the restart no blocker object exists, and
    // the next Instance() call builds one on the new engine and its screen.
    Restart();
    ASSERT_EQ(engine().Find(NavigationBlocker::OBJECT_NAME), nullptr);
    auto& document = AddScreen();
    auto& blocker = NavigationBlocker::Instance();
    EXPECT_EQ(&blocker.GetEngine(), &engine());
    EXPECT_EQ(blocker.Element()->Parent(), document.Root().get());
}

} // namespace
