// Callbacks bound to a component must die with it: after the component is destroyed and its
// memory released, clicking its buttons, flipping its toggles, raising the events it listened
// to and reaching the due time of its scheduled actions must not call into it. Under the
// sanitizers a single such call is a heap-use-after-free report.
#include "support/EngineFixture.h"

#include <tovra/engine/core/Event.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Button.h>
#include <tovra/engine/ui/Toggle.h>
#include <tovra/engine/ui/VisualElement.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tovra::Engine;

namespace {

// A controller in the sample's style: every handler captures `this` and writes to its state.
class Controller : public Component {
public:
    using Component::Component;
    void Bind(Button& button, Toggle& toggle, Event<const std::string&>& event, VisualElement& scheduled)
    {
        button.RegisterClickCallback(*this, [this](ClickEvent&) { trace.push_back("click"); });
        button.SetClicked(*this, [this] { trace.push_back("press"); });
        toggle.RegisterValueChangedCallback(*this, [this](bool, bool now) { trace.push_back(now ? "on" : "off"); });
        event.Subscribe(*this, [this](const std::string& text) { trace.push_back("event " + text); });
        scheduled.ScheduleOnce(
            *this, [this] { trace.push_back("scheduled"); }, 100);
    }
    std::vector<std::string> trace;
};

class OwnerBoundCallbacks : public Tovra::Testing::EngineFixture {
protected:
    std::shared_ptr<Button> button = VisualElement::Create<Button>();
    std::shared_ptr<Toggle> toggle = VisualElement::Create<Toggle>();
    std::shared_ptr<VisualElement> panel = VisualElement::Create();
    Event<const std::string&> loggedIn;
};

TEST_F(OwnerBoundCallbacks, RunWhileTheOwnerLives)
{
    auto& controller = engine().CreateGameObject("Controller").AddComponent<Controller>();
    controller.Bind(*button, *toggle, loggedIn, *panel);
    button->DispatchClick();
    toggle->SetValue(true);
    loggedIn.Invoke("a");
    Step(7, 1.0 / 60.0); // 116 ms: the action is due
    EXPECT_EQ(controller.trace, (std::vector<std::string>{"click", "press", "on", "event a", "scheduled"}));
}

// Both ways a component goes: its own destruction and its object's.
TEST_F(OwnerBoundCallbacks, AreDroppedUnrunOnceTheOwnerIsDestroyed)
{
    for (bool destroyObject : {false, true}) {
        SCOPED_TRACE(destroyObject ? "object destroyed" : "component destroyed");
        auto& object = engine().CreateGameObject("Controller");
        auto& controller = object.AddComponent<Controller>();
        controller.Bind(*button, *toggle, loggedIn, *panel);
        // A handler that is not bound stays, to show the element and event still work.
        int unbound = 0;
        auto token = loggedIn.Subscribe([&](const std::string&) { ++unbound; });
        if (destroyObject) engine().Destroy(object);
        else engine().Destroy(controller);
        EXPECT_EQ(loggedIn.ListenerCount(), 1u);
        EXPECT_FALSE(button->HasClicked());
        Step(); // the memory is released at the end of this frame

        EXPECT_TRUE(button->DispatchClick());
        toggle->SetValue(!toggle->Value());
        loggedIn.Invoke("after");
        Step(10);
        EXPECT_EQ(unbound, 1);
        loggedIn.Unsubscribe(token);
    }
}

// The owner goes in the middle of a dispatch: an earlier handler destroys it, so the later ones
// of the same click and the same event must not run.
TEST_F(OwnerBoundCallbacks, OwnerDestroyedByAnEarlierHandlerOfTheSameDispatch)
{
    auto& object = engine().CreateGameObject("Controller");
    auto& controller = object.AddComponent<Controller>();
    std::vector<std::string> seen;
    loggedIn.Subscribe([&](const std::string&) {
        if (!object.IsDestroyed()) engine().Destroy(object);
    });
    button->RegisterClickCallback([&](ClickEvent&) {
        if (!object.IsDestroyed()) engine().Destroy(object);
    });
    controller.Bind(*button, *toggle, loggedIn, *panel);
    auto* trace = &controller.trace; // valid until the frame ends
    button->DispatchClick();
    loggedIn.Invoke("x");
    EXPECT_TRUE(trace->empty());
    Step();
    EXPECT_EQ(loggedIn.ListenerCount(), 1u);
}

} // namespace
