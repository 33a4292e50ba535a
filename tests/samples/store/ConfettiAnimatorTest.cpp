// The UI confetti: 250 hidden pieces, each shown after its delay, falling with an ease-out,
// fading over its last 30 % and removed at the end; the layer goes with the animator.
#include "support/EngineFixture.h"

#include "shell/ConfettiAnimator.h"

#include <tovra/engine/scene/GameObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Tovra::Engine;
using Tovra::Samples::ConfettiAnimator;

namespace {

class Confetti : public Tovra::Testing::EngineFixture {
protected:
    Confetti()
    {
        root->Add(layer);
        animator = &engine().CreateGameObject("ConfettiAnimator").AddComponent<ConfettiAnimator>();
        animator->Initialize(layer, root);
    }
    // Reads a style as a plain number, trying a length first and then a float, and gives -1 if
    // neither is set. The unit of a length is lost, so checks that depend on pixels or percent
    // compare the Length itself.
    float Value(const VisualElement& element, StyleProperty property)
    {
        if (auto length = element.GetStyleAs<Length>(property)) return length->value;
        return element.GetStyleAs<float>(property).value_or(-1);
    }

    std::shared_ptr<VisualElement> root = VisualElement::Create();
    std::shared_ptr<VisualElement> layer = VisualElement::Create();
    // The engine's game object owns the component, so this pointer dangles once the animation has
    // ended; the tests watch for that through a WeakRef.
    ConfettiAnimator* animator = nullptr;
};

// No frame has run yet, so these are the values Initialize gives the pieces. The ranges for delay
// and duration also fix the latest end of a piece: 1.5 + 4 = 5.5 s.
TEST_F(Confetti, StartsWithTwoHundredFiftyHiddenPiecesAtTheTop)
{
    ASSERT_EQ(layer->ChildCount(), 250u);
    const auto& palette = ConfettiAnimator::Palette();
    for (const auto& piece : animator->Pieces()) {
        const VisualElement& element = *piece.element;
        EXPECT_EQ(Value(element, StyleProperty::Opacity), 0.0f);
        EXPECT_EQ(element.GetStyleAs<Length>(StyleProperty::Top), Length::Px(0));
        float size = Value(element, StyleProperty::Width);
        EXPECT_TRUE(size >= 4 && size <= 10) << size;
        EXPECT_EQ(Value(element, StyleProperty::Height), size);
        EXPECT_EQ(element.GetStyleAs<Length>(StyleProperty::Left), Length::Percent(piece.startX));
        auto colour = element.GetStyleAs<Color>(StyleProperty::BackgroundColor);
        ASSERT_TRUE(colour);
        EXPECT_NE(std::find(palette.begin(), palette.end(), *colour), palette.end());
        EXPECT_TRUE(piece.startDelay >= 0 && piece.startDelay <= 1.5f);
        EXPECT_TRUE(piece.duration >= 2.5f && piece.duration <= 4);
        EXPECT_TRUE(std::abs(piece.driftX) <= 120);
    }
}

TEST_F(Confetti, EachPieceFollowsItsCurveAndGoesAtItsEnd)
{
    auto pieces = animator->Pieces(); // copies: the animator drops finished ones
    const double dt = 0.05;
    // 115 frames of 0.05 s reach 5.75 s, past the last possible end at 5.5 s but before the layer
    // goes at 6 s.
    for (int frame = 1; frame <= 115; ++frame) { // to 5.75 s
        Step(1, dt);
        // The animator's own clock is used rather than frame * dt, so that rounding cannot put a
        // piece on the other side of its delay or end from where the animator sees it.
        float now = animator->Elapsed();
        for (const auto& piece : pieces) {
            const VisualElement& element = *piece.element;
            float t = (now - piece.startDelay) / piece.duration;
            if (now < piece.startDelay) {
                ASSERT_EQ(Value(element, StyleProperty::Opacity), 0.0f) << "hidden until its delay";
            } else if (t >= 1) {
                ASSERT_FALSE(element.Parent()) << "removed at its end";
            } else {
                // Fast at first, slow at the end: at t = 0.5 this is 1 - 0.25 = 0.75, so the piece
                // is already 75 of 100 down and has made three quarters of its sideways drift.
                float eased = 1 - (1 - t) * (1 - t);
                ASSERT_NEAR(Value(element, StyleProperty::Top), eased * 100, 1e-3);
                ASSERT_NEAR(Value(element, StyleProperty::Left), piece.startX + eased * piece.driftX, 1e-3);
                // Full until t = 0.7, then linear down to zero: at t = 0.85 it is 1 - 0.15 / 0.3 =
                // 0.5.
                float opacity = t > 0.7f ? 1 - (t - 0.7f) / 0.3f : 1.0f;
                ASSERT_NEAR(Value(element, StyleProperty::Opacity), opacity, 1e-4) << "t " << t;
            }
        }
    }
    // Every piece is gone by 5.5 s; the empty layer stays until the first frame after 6 s.
    EXPECT_TRUE(animator->Pieces().empty());
    EXPECT_TRUE(layer->Parent());
    WeakRef<ConfettiAnimator> alive(animator);
    ASSERT_TRUE(RunUntil([&] { return !alive; }, 100, dt));
    EXPECT_GE(engine().Time().time, 6.0);
    EXPECT_FALSE(layer->Parent());
}

TEST_F(Confetti, ADetachedLayerOrAnEarlyDestroyEndsIt)
{
    WeakRef<ConfettiAnimator> alive(animator);
    Step(3);
    // Once the layer has left the tree there is nothing to draw on, and the animator destroys
    // itself within two frames instead of running its six seconds.
    layer->RemoveFromHierarchy();
    Step(2);
    EXPECT_FALSE(alive);

    root->Add(layer);
    auto& second = engine().CreateGameObject("ConfettiAnimator").AddComponent<ConfettiAnimator>();
    second.Initialize(layer, root);
    // The delayed destroy falls due after 1 s, long before the animation's own end, so the layer
    // can only have been removed as part of the animator's destruction.
    engine().Destroy(second.GetGameObject(), 1.0);
    Step(1, 1.1);
    Step();
    EXPECT_FALSE(layer->Parent()) << "the caller's timer removes the layer";
}

} // namespace
