// The self-closing message card: its size from the screen, where it goes, and its timeline.
#include "support/EngineFixture.h"

#include "shell/EnhancedSuccessPopup.h"
#include "shell/SuccessPopup.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/Label.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <gtest/gtest.h>

using namespace Tovra::Engine;
using Tovra::Samples::SuccessPopup;

namespace {

class SuccessPopupTest : public Tovra::Testing::EngineFixture {
protected:
    // A free-standing element that takes the place of a screen, so popups given it need no
    // document.
    std::shared_ptr<VisualElement> screenRoot = VisualElement::Create();

    SuccessPopup& Popup(const char* name = "SuccessPopup")
    {
        auto& popup = engine().CreateGameObject(name).AddComponent<SuccessPopup>();
        popup.SetRootElement(screenRoot);
        return popup;
    }
    // Gives -1 when the property holds no length; the sizes expected here are positive, so an
    // unset style fails the comparison.
    static float Px(const VisualElement& element, StyleProperty property)
    {
        auto length = element.GetStyleAs<Length>(property);
        return length ? length->value : -1;
    }
};

TEST_F(SuccessPopupTest, SizesFollowTheScreenWithinTheirBounds)
{
    struct Case {
        int width, height;
        float card, maxHeight, title, message;
    };
    // The first screen is 4.5 times as wide as the second, yet the card grows from 150 to just
    // 200, so the sizes are not a plain share of the screen.
    for (Case c : {Case{1080, 2400, 200, 180, 16, 13}, Case{240, 320, 150, 120, 14, 11}}) {
        SCOPED_TRACE(c.width);
        engine().GetScreen().width = c.width;
        engine().GetScreen().height = c.height;
        LogCapture log;
        auto& popup = Popup();
        popup.Show("Title\nsecond line", "");
        ASSERT_TRUE(popup.popupCard);
        EXPECT_EQ(Px(*popup.popupCard, StyleProperty::Width), c.card);
        EXPECT_EQ(Px(*popup.popupCard, StyleProperty::MaxHeight), c.maxHeight);
        auto title = std::dynamic_pointer_cast<Label>(popup.popupCard->ChildAt(0));
        auto message = std::dynamic_pointer_cast<Label>(popup.popupCard->ChildAt(1));
        ASSERT_TRUE(title && message);
        EXPECT_EQ(Px(*title, StyleProperty::FontSize), c.title);
        EXPECT_EQ(Px(*message, StyleProperty::FontSize), c.message);
        EXPECT_EQ(title->Text(), "Title\nsecond line");
        EXPECT_EQ(message->Text(), "");
        // The sizes are floats, and to_string would write 200.000000, so they are cut to int to
        // match the logged text.
        EXPECT_TRUE(log.Contains("Popup created with size: " + std::to_string(static_cast<int>(c.card)) + "x"
                                 + std::to_string(static_cast<int>(c.maxHeight)) + " on screen: " + std::to_string(c.width) + "x"
                                 + std::to_string(c.height)));
    }
    // No frame runs in the loop, so the first popup has had no time to close, and both share one
    // root.
    EXPECT_EQ(screenRoot->ChildCount(), 2u) << "two popups stack, the later on top";
}

TEST_F(SuccessPopupTest, FadesInExactlyToOneOutExactlyToZeroThenGoesAway)
{
    // A fine and a coarse frame length: the end values must be exact even when a frame overshoots
    // the end of a fade.
    for (double dt : {1.0 / 60.0, 1.0 / 7.0}) {
        SCOPED_TRACE(dt);
        auto& popup = Popup();
        popup.Show("Done", "All good");
        // Kept here so that the styles can still be read once the overlay has left the tree.
        auto overlay = popup.popupContainer;
        auto card = popup.popupCard;
        WeakRef<SuccessPopup> alive(&popup);
        // Rounds down and adds one frame: at 1/60 that is 61 frames, at 1/7 it is 8, both a little
        // over a second.
        Step(static_cast<int>(1.0 / dt) + 1, dt); // a second: the entry is over
        EXPECT_EQ(overlay->GetStyleAs<float>(StyleProperty::Opacity), 1.0f);
        EXPECT_EQ(card->GetStyleAs<Scale>(StyleProperty::Scale), (Scale{1, 1}));
        // The overlay leaves its parent first and the object is destroyed later; the two waits
        // check the stages in that order.
        ASSERT_TRUE(RunUntil([&] { return !overlay->Parent(); }, 1000, dt));
        EXPECT_EQ(overlay->GetStyleAs<float>(StyleProperty::Opacity), 0.0f);
        EXPECT_EQ(card->GetStyleAs<Scale>(StyleProperty::Scale), (Scale{0.8f, 0.8f}));
        EXPECT_TRUE(alive) << "detached before the object goes";
        ASSERT_TRUE(RunUntil([&] { return !alive; }, 1000, dt));
    }
}

TEST_F(SuccessPopupTest, WithoutAnOverrideTheRootIsSearchedInOrder)
{
    // The expected log names the screen size, so it is set here and not left to the default.
    engine().GetScreen().width = 1080;
    engine().GetScreen().height = 2400;
    auto& screen = engine().CreateGameObject("MainScreen").AddComponent<ScreenDocument>();
    LogCapture log;
    auto& popup = engine().CreateGameObject("SuccessPopup").AddComponent<SuccessPopup>();
    popup.Show("T", "M");
    EXPECT_EQ(popup.popupContainer->Parent(), screen.Root().get());
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "[SuccessPopup] Could not find TovraStoreUIController in scene",
                  "[SuccessPopup] Found 1 screen documents in the scene",
                  "[SuccessPopup] Using the screen document on 'MainScreen'",
                  "Popup created with size: 200x180 on screen: 1080x2400",
              }));

    // An override wins over a screen document on the popup's own object.
    auto& own = engine().CreateGameObject("OwnScreen");
    // The document gives the popup's own object a root that could have been used, which makes the
    // override the deciding factor.
    own.AddComponent<ScreenDocument>();
    auto& second = own.AddComponent<SuccessPopup>();
    second.SetRootElement(screenRoot);
    second.Show("T", "M");
    EXPECT_EQ(second.popupContainer->Parent(), screenRoot.get());

    // Nothing to show on: nothing is built, and the object still goes.
    engine().Destroy(screen.GetGameObject());
    engine().Destroy(own);
    Step();
    auto& lost = engine().CreateGameObject("Lost").AddComponent<SuccessPopup>();
    WeakRef<SuccessPopup> lostRef(&lost);
    lost.Show("T", "M");
    EXPECT_FALSE(lost.popupContainer);
    // One frame of 3.1 s carries the popup past its lifetime even with nothing built, and the next
    // frame completes the removal.
    Step(1, 3.1);
    Step();
    EXPECT_FALSE(lostRef);
}

TEST_F(SuccessPopupTest, TheEnhancedPopupTakesItsEffectWithIt)
{
    auto& effectObject = engine().CreateGameObject("Confetti");
    auto& effect = effectObject.AddComponent<ParticleSystem>();
    // Tracks the effect's object and not just the component, since that object is separate from
    // the popup's and has to be gone too.
    WeakRef<GameObject> effectAlive(&effectObject);
    auto& popup = engine().CreateGameObject("SuccessPopup").AddComponent<Tovra::Samples::EnhancedSuccessPopup>();
    popup.confettiSystem = &effect;
    popup.SetRootElement(screenRoot);
    LogCapture log;
    popup.Show("T", "M", true);
    popup.CreateUIConfetti();
    EXPECT_TRUE(popup.showConfetti);
    EXPECT_TRUE(log.Contains("[Tovra] UI confetti creation skipped - using world-space confetti instead"));
    Step(1, 3.1);
    Step();
    EXPECT_FALSE(effectAlive) << "the effect went with the popup";
}

} // namespace
