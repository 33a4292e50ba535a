/*
 * Checks what the player sees after an account link: the popup's drawing and lifetime, and the
 * confetti's set-up and timing. The popup tests create the component directly on a bare engine,
 * step frames and read the GUI draw list. The confetti test has to sign in and approve a link
 * first, then counts particles frame by frame. Durations are measured in engine time at 60 frames
 * a second, so the tolerances are one or two frames.
 */
#include "samples/signin/JwtText.h"
#include "samples/signin/SignInFixture.h"

#include "signin/AuthPopup.h"

#include <tovra/engine/gui/Canvas.h>
#include <tovra/engine/gui/CanvasScaler.h>
#include <tovra/engine/gui/Gui.h>
#include <tovra/engine/particles/ParticleSystem.h>
#include <tovra/engine/platform/DeepLinks.h>
#include <tovra/engine/platform/Screen.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Samples::AuthPopup;
using Tovra::Testing::MakeJwt;

namespace {

class AuthPopupTest : public Tovra::Testing::EngineFixture {
protected:
    // Show runs at once, so a popup's lifetime counts from the engine time at which this helper is
    // called.
    AuthPopup& NewPopup(const std::string& title, const std::string& message)
    {
        auto& popup = engine().CreateGameObject("AuthPopup").AddComponent<AuthPopup>();
        popup.Show(title, message);
        return popup;
    }
};

// The GUI is laid out in the UI's logical pixels: on a 1080 x 2400 phone (390 logical pixels
// wide) the box is 864 x 720 device pixels at (108, 840), and its fonts are the size the store's
// text of the same size is.
void ExpectDevicePixels(const Rect& logical, const Rect& device, double uiScale)
{
    EXPECT_NEAR(logical.x * uiScale, device.x, 0.01);
    EXPECT_NEAR(logical.y * uiScale, device.y, 0.01);
    EXPECT_NEAR(logical.width * uiScale, device.width, 0.01);
    EXPECT_NEAR(logical.height * uiScale, device.height, 0.01);
}

TEST_F(AuthPopupTest, CentredBoxWithTitleAndMessageOnAPortraitPhone)
{
    ASSERT_EQ(engine().GetScreen().width, 1080);
    ASSERT_EQ(engine().GetScreen().height, 2400);
    const double scale = engine().GetScreen().uiScale;
    ASSERT_NEAR(1080 / scale, 390, 1e-9);
    auto& popup = NewPopup("Account Linked", "Account linked successfully.");
    EXPECT_TRUE(popup.isShowing);
    // The box is centred: (1080 - 864) / 2 = 108 and (2400 - 720) / 2 = 840. With a scale of 1080
    // / 390, about 2.77, the popup itself holds 312 x 260 logical pixels at (39, 303.33).
    ExpectDevicePixels(popup.windowRect, Rect{108, 840, 864, 720}, scale);
    const Rect shown = popup.windowRect;
    engine().GetScreen().width = 2400; // a later rotation does not move it
    Step();
    EXPECT_EQ(popup.windowRect, shown);

    // The order of the commands is the order of drawing: the box has to come first or it would
    // cover the two labels.
    const auto& list = engine().GetGui().DrawList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, GuiCommandKind::Box);
    EXPECT_EQ(list[0].rect, shown);
    EXPECT_EQ(list[0].text, "");
    EXPECT_EQ(list[0].style, GuiSkin::Default().box);

    EXPECT_EQ(list[1].kind, GuiCommandKind::Label);
    EXPECT_EQ(list[1].text, "Account Linked");
    EXPECT_EQ(list[1].style.fontSize, 24);
    EXPECT_EQ(list[1].style.fontStyle, FontStyle::Bold);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(list[1].style.textColor, (Color{1, 1, 1, 1}));
    EXPECT_EQ(list[1].style.alignment, TextAnchor::MiddleCenter);

    EXPECT_EQ(list[2].text, "Account linked successfully.");
    EXPECT_EQ(list[2].style.fontSize, 16);
    EXPECT_EQ(list[2].style.fontStyle, FontStyle::Normal);
    EXPECT_EQ(list[2].style.textColor, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(list[2].style.alignment, TextAnchor::MiddleCenter);
    EXPECT_FALSE(list[2].style.wordWrap);
    // Flexible space above and below, 10 px between: the two lines sit in the box's middle.
    EXPECT_GT(list[1].rect.y, shown.y);
    EXPECT_NEAR(list[2].rect.y - (list[1].rect.y + list[1].rect.height), 10, 0.01);
    // The gap above the title minus the gap below the message has to be zero.
    EXPECT_NEAR((list[1].rect.y - shown.y) - (shown.y + shown.height - (list[2].rect.y + list[2].rect.height)), 0, 0.01);
}

TEST_F(AuthPopupTest, NothingIsDrawnUntilShown)
{
    engine().CreateGameObject("AuthPopup").AddComponent<AuthPopup>();
    Step();
    EXPECT_TRUE(engine().GetGui().DrawList().empty());
}

TEST_F(AuthPopupTest, EachPopupGoesThreeSecondsAfterItsOwnShow)
{
    auto& first = NewPopup("One", "first");
    // The weak reference turns false once the popup is destroyed, whereas the plain reference
    // would dangle and must not be used after that.
    WeakRef<AuthPopup> firstRef(first);
    Step(30); // 0.5 s
    WeakRef<AuthPopup> secondRef(NewPopup("Two", "second"));
    Step();
    // Two popups with three commands each make 6, so entries 0 and 3 are the two boxes.
    EXPECT_EQ(engine().GetGui().DrawList().size(), 6u) << "drawn on top of each other";
    EXPECT_EQ(engine().GetGui().DrawList()[0].rect, engine().GetGui().DrawList()[3].rect);

    // The 400 frames, about 6.7 s, are just a limit that ends the wait if the popup stays.
    ASSERT_TRUE(RunUntil([&] { return !firstRef; }, 400));
    double firstGone = engine().Time().time;
    EXPECT_TRUE(secondRef);
    ASSERT_TRUE(RunUntil([&] { return !secondRef; }, 400));
    double secondGone = engine().Time().time;
    // The first popup is shown at time 0 and goes at 3.0 s; the second is shown at 0.5 s and goes
    // at 3.5 s. A timer shared by both would make the difference 0.
    EXPECT_NEAR(firstGone, 3.0, 1.0 / 60 + 1e-9);
    EXPECT_NEAR(secondGone - firstGone, 0.5, 1.0 / 60 + 1e-9);
}

class ConfettiTest : public Tovra::Testing::SignInFixture {};

TEST_F(ConfettiTest, FiveEmittersBurstTwiceInTheirColoursAndGoAfterFiveSeconds)
{
    auto& manager = CreateManager();
    AnswerToken(200, TokenReply("access-1", MakeJwt(R"({"sub":"user-1","email":"a@example.com"})"), "refresh-1"));
    SignIn(manager);
    AnswerApproval(200);
    engine().GetDeepLinks().Push("tovrademo://tovra/login?code=abc");
    Step();
    Settle();

    GameObject* system = engine().Find("ConfettiSystem");
    ASSERT_NE(system, nullptr);
    WeakRef<GameObject> systemRef(system);
    auto* canvas = system->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->renderMode, CanvasRenderMode::ScreenSpaceOverlay);
    EXPECT_EQ(canvas->sortingOrder, 1000);
    auto* scaler = system->GetComponent<CanvasScaler>();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->uiScaleMode, CanvasScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(scaler->referenceResolution, (Vector2{1920, 1080}));

    // The list is in emitter order: colour i belongs to the child named ConfettiEmitter_i.
    const std::vector<Color> colours = {{1, 0.92156863f, 0.015686275f, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    auto children = system->Children();
    ASSERT_EQ(children.size(), 5u);
    std::vector<ParticleSystem*> emitters;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(children[i]->Name(), "ConfettiEmitter_" + std::to_string(i));
        auto* particles = children[i]->GetComponent<ParticleSystem>();
        ASSERT_NE(particles, nullptr);
        EXPECT_EQ(particles->main.startColor, colours[i]);
        // Particles live 4 s and the counting below lasts about 1 s, so none dies meanwhile and
        // the counts can only grow.
        EXPECT_EQ(particles->main.startLifetime, 4);
        EXPECT_EQ(particles->main.startSpeed, 300);
        EXPECT_EQ(particles->main.startSize, 20);
        EXPECT_EQ(particles->main.maxParticles, 40);
        EXPECT_EQ(particles->emission.rateOverTime, 0);
        ASSERT_EQ(particles->emission.bursts.size(), 2u);
        // Each emitter starts 0.1 s after the one before it: emitter 4 bursts at 0.4 s and again
        // at 0.7 s.
        EXPECT_NEAR(particles->emission.bursts[0].time, i * 0.1, 1e-9);
        EXPECT_EQ(particles->emission.bursts[0].count, 20);
        EXPECT_NEAR(particles->emission.bursts[1].time, i * 0.1 + 0.3, 1e-9);
        EXPECT_EQ(particles->emission.bursts[1].count, 25);
        EXPECT_TRUE(particles->IsPlaying());
        emitters.push_back(particles);
    }

    // Each emitter holds 20 after its first burst and 40 (its maximum, of 45 asked) after the second.
    std::vector<double> first(5, -1), second(5, -1);
    double start = engine().Time().time;
    // 60 frames are 1 s, enough to include the last burst at 0.7 s.
    for (int frame = 0; frame < 60; ++frame) {
        Step();
        for (int i = 0; i < 5; ++i) {
            std::size_t count = emitters[i]->ParticleCount();
            // -1 marks a burst not seen yet, so just the first frame that reaches the count is
            // kept.
            if (count >= 20 && first[i] < 0) first[i] = engine().Time().time - start;
            if (count >= 40 && second[i] < 0) second[i] = engine().Time().time - start;
            EXPECT_LE(count, 40u);
        }
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(first[i], i * 0.1, 2.0 / 60 + 1e-9) << "emitter " << i;
        EXPECT_NEAR(second[i] - first[i], 0.3, 2.0 / 60 + 1e-9) << "emitter " << i;
        // This is the last use of the raw emitter pointers; the wait below runs until their parent
        // object is destroyed.
        EXPECT_EQ(emitters[i]->ParticleCount(), 40u);
    }

    ASSERT_TRUE(RunUntil([&] { return !systemRef; }, 400));
    EXPECT_NEAR(engine().Time().time - start, 5.0, 2.0 / 60 + 1e-9);
    // The emitters are children of the system object and have to go with it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(engine().Find("ConfettiEmitter_" + std::to_string(i)), nullptr);
}

} // namespace
