/*
 * Checks how a click travels through a tree of elements and how a toggle reports changes.
 * DispatchClick picks a target, runs handlers from the root down to it and then back up, and
 * returns whether the click was delivered. The fixture's handlers write tags to a shared trace, so
 * a test compares the whole route with an expected list.
 */
#include <tovra/engine/core/Log.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Toggle.h>
#include <tovra/engine/ui/VisualElement.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Tovra::Engine;

namespace {

// root > middle > button, every element with one handler per phase that writes to `trace`.
class UiEvents : public ::testing::Test {
protected:
    UiEvents()
    {
        middle->Add(button);
        root->Add(middle);
        Watch(*root, "root");
        Watch(*middle, "middle");
        Watch(*button, "button");
        // The press action is separate from the registered click handlers and runs after the
        // button's own bubble-up handlers, before the route moves to the parent.
        button->SetClicked([this] { trace.push_back("button.press"); });
    }
    void Watch(VisualElement& e, const std::string& tag)
    {
        // The tag is captured by value because the caller's string is a temporary that is gone
        // before any click.
        e.RegisterClickCallback([this, tag](ClickEvent&) { trace.push_back(tag + ".down"); }, Phase::TrickleDown);
        e.RegisterClickCallback([this, tag](ClickEvent&) { trace.push_back(tag + ".up"); }, Phase::BubbleUp);
    }
    std::shared_ptr<VisualElement> root = VisualElement::Create();
    std::shared_ptr<VisualElement> middle = VisualElement::Create();
    std::shared_ptr<Button> button = VisualElement::Create<Button>();
    std::vector<std::string> trace;
};

TEST_F(UiEvents, TrickleDownThenTargetThenBubbleUp)
{
    EXPECT_TRUE(button->DispatchClick());
    EXPECT_EQ(trace,
              (std::vector<std::string>{"root.down", "middle.down", "button.down", "button.up", "button.press", "middle.up", "root.up"}));
}

TEST_F(UiEvents, StopPropagationEndsTheRouteAfterTheCurrentElement)
{
    struct Case {
        const char* name;
        VisualElement* stopper;
        Phase phase;
        std::vector<std::string> expected;
    };
    // The stopper registers after the fixture's handlers, so "stop" follows that element's own
    // tag. In the target case the press action still runs, since stopping takes effect between
    // elements.
    std::vector<Case> cases = {
        {"ancestor trickle-down", middle.get(), Phase::TrickleDown, {"root.down", "middle.down", "stop"}},
        {"target", button.get(), Phase::BubbleUp, {"root.down", "middle.down", "button.down", "button.up", "stop", "button.press"}},
        {"ancestor bubble-up",
         middle.get(),
         Phase::BubbleUp,
         {"root.down", "middle.down", "button.down", "button.up", "button.press", "middle.up", "stop"}},
    };
    for (auto& c : cases) {
        trace.clear();
        auto token = c.stopper->RegisterClickCallback(
            [&](ClickEvent& e) {
                trace.push_back("stop");
                e.StopPropagation();
            },
            c.phase);
        button->DispatchClick();
        EXPECT_EQ(trace, c.expected) << c.name;
        // Removing the stopper leaves just the fixture's handlers for the next case; otherwise
        // stoppers would pile up on the shared elements.
        EXPECT_TRUE(c.stopper->UnregisterClickCallback(token));
    }
}

TEST_F(UiEvents, DisabledAndIgnoreElementsDoNotReceiveClicks)
{
    button->SetEnabled(false);
    EXPECT_FALSE(button->DispatchClick());
    button->SetEnabled(true);
    middle->SetEnabled(false);
    EXPECT_FALSE(button->DispatchClick()) << "disabled in hierarchy";
    // A disabled target or ancestor drops the click entirely; it is not passed up to an enabled
    // parent, so even root sees nothing.
    EXPECT_TRUE(trace.empty());
    middle->SetEnabled(true);

    // A pass-through overlay: its click goes to the nearest picking ancestor.
    auto overlay = VisualElement::Create();
    overlay->SetPickingMode(PickingMode::Ignore);
    overlay->RegisterClickCallback([this](ClickEvent&) { trace.push_back("overlay"); });
    middle->Add(overlay);
    VisualElement* target = nullptr;
    middle->RegisterClickCallback([&](ClickEvent& e) { target = &e.Target(); });
    EXPECT_TRUE(overlay->DispatchClick());
    EXPECT_EQ(target, middle.get());
    // Middle becomes the target, so it runs both of its phases, and the overlay's own handler is
    // skipped.
    EXPECT_EQ(trace, (std::vector<std::string>{"root.down", "middle.down", "middle.up", "root.up"}));

    middle->SetPickingMode(PickingMode::Ignore);
    root->SetPickingMode(PickingMode::Ignore);
    // With both ancestors ignoring picks as well, the search runs out of elements and the click is
    // not delivered.
    EXPECT_FALSE(overlay->DispatchClick()) << "nobody picks";
}

TEST_F(UiEvents, ThrowingHandlerIsLoggedAndTheRouteGoesOn)
{
    LogCapture log;
    // The exception is raised early in the route, on the way down, so reaching root.up shows that
    // the remaining steps still ran.
    middle->RegisterClickCallback([](ClickEvent&) { throw std::runtime_error("boom"); }, Phase::TrickleDown);
    button->DispatchClick();
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_EQ(trace.back(), "root.up");
}

TEST(UiToggle, NotifiesOnlyOnRealChanges)
{
    auto toggle = VisualElement::Create<Toggle>();
    std::vector<std::pair<bool, bool>> changes;
    auto token = toggle->RegisterValueChangedCallback([&](bool from, bool to) { changes.emplace_back(from, to); });
    toggle->SetValue(true);
    toggle->SetValue(true);               // same value: nothing
    toggle->SetValueWithoutNotify(false); // silent
    EXPECT_FALSE(toggle->Value());
    toggle->DispatchClick(); // a click flips and notifies
    // The silent write put the value back to false, so the click is a second change from false to
    // true. A notified reset would have left a {true, false} pair between them.
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}}));
    EXPECT_TRUE(toggle->UnregisterValueChangedCallback(token));
    // The value really changes here, from true to false, so an unchanged count shows that the
    // callback is gone.
    toggle->SetValue(false);
    EXPECT_EQ(changes.size(), 2u);
}

} // namespace
