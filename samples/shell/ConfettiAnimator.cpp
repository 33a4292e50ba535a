/*
 * Initialize draws all random values up front and stores them per piece; Update then derives each
 * piece's position, spin and opacity from one shared clock, so the motion itself uses no further
 * randomness. Initialize must run, with the layer already attached, before the first Update, which
 * otherwise destroys the object. Both the normal end and an early destruction take the layer down
 * through Detach.
 */
#include "shell/ConfettiAnimator.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/ui/Length.h>
#include <tovra/engine/ui/StyleKeywords.h>

namespace Tovra::Samples {

namespace {

using Engine::Length;
using Engine::StyleProperty;

// Accepts null and elements without a parent, so calling it twice for the same layer does no harm.
void Detach(const std::shared_ptr<Engine::VisualElement>& element)
{
    if (element && element->Parent()) element->RemoveFromHierarchy();
}

} // namespace

const std::array<Engine::Color, 7>& ConfettiAnimator::Palette()
{
    static const std::array<Engine::Color, 7> palette = {{
        {1, 0, 0, 1},                      // red
        {0, 0, 1, 1},                      // blue
        {0, 1, 0, 1},                      // green
        {1, 0.92156863f, 0.015686275f, 1}, // yellow
        {1, 0, 1, 1},                      // magenta
        {0, 1, 1, 1},                      // cyan
        {1, 0.5f, 0, 1},                   // orange
    }};
    return palette;
}

void ConfettiAnimator::Initialize(std::shared_ptr<Engine::VisualElement> confettiContainer, std::shared_ptr<Engine::VisualElement> root)
{
    container = std::move(confettiContainer);
    rootElement = std::move(root);
    if (!container) return;
    Engine::Random& random = GetEngine().GetRandom();
    const auto& palette = Palette();
    pieces.reserve(PIECE_COUNT);
    // The draws per piece keep this order: a seeded source then always gives the same burst.
    for (int i = 0; i < PIECE_COUNT; ++i) {
        auto element = Engine::VisualElement::Create();
        float size = random.Range(4, 10);
        element->SetStyle(StyleProperty::Width, Length::Px(size));
        element->SetStyle(StyleProperty::Height, Length::Px(size));
        // The bound 7 matches the palette's size; change both together. Reordering the palette
        // changes the colours a seeded burst gets.
        element->SetStyle(StyleProperty::BackgroundColor, palette[static_cast<std::size_t>(random.Next(0, 7))]);
        element->SetStyle(StyleProperty::Position, Engine::Position::Absolute);
        float x = random.Range(0, 100);
        element->SetStyle(StyleProperty::Left, Length::Percent(x));
        element->SetStyle(StyleProperty::Top, Length::Px(0));
        element->SetStyle(StyleProperty::Rotation, random.Range(0, 360));
        element->SetStyle(StyleProperty::Opacity, 0.0f);
        // Must come before the move below, which leaves the local pointer empty.
        container->Add(element);

        ConfettiPiece piece;
        piece.element = std::move(element);
        piece.startX = x;
        piece.startY = 0;
        piece.driftX = random.Range(-120, 120);
        piece.rotationSpeed = random.Range(180, 540);
        piece.duration = random.Range(2.5f, 4);
        piece.elapsed = 0;
        piece.startDelay = random.Range(0, 1.5f);
        pieces.push_back(std::move(piece));
    }
}

void ConfettiAnimator::Update()
{
    // Also true when Initialize was never called or was given a null container.
    if (!container || !container->Parent()) {
        GetEngine().Destroy(GetGameObject());
        return;
    }
    elapsed += static_cast<float>(GetEngine().Time().deltaTime);

    // Backwards, so dropping a piece does not disturb the walk.
    for (std::size_t index = pieces.size(); index-- > 0;) {
        ConfettiPiece& piece = pieces[index];
        if (!piece.element || !piece.element->Parent()) {
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        if (elapsed < piece.startDelay) continue;
        if (piece.elapsed == 0) piece.element->SetStyle(StyleProperty::Opacity, 1.0f);
        // Taken from the shared clock rather than summed per piece. With a delay of 1.2 s and a
        // duration of 2.5 s, a clock of 3.2 s gives 2.0 s elapsed and t = 0.8.
        piece.elapsed = elapsed - piece.startDelay;
        float t = piece.elapsed / piece.duration;
        // Tested before the easing and the fade, so below this t stays under 1 and the opacity
        // above 0.
        if (t >= 1) {
            Detach(piece.element);
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        // Fast at first, slow at the end: t = 0.8 gives 1 - 0.2 * 0.2 = 0.96, so a piece with
        // startX 60 and driftX -50 stands at 12 % across and 96 % down.
        float eased = 1 - (1 - t) * (1 - t);
        piece.element->SetStyle(StyleProperty::Left, Length::Percent(piece.startX + eased * piece.driftX));
        piece.element->SetStyle(StyleProperty::Top, Length::Percent(eased * 100));
        piece.element->SetStyle(StyleProperty::Rotation, piece.elapsed * piece.rotationSpeed);
        // The fade follows time, not distance: at t = 0.7 the piece is already 91 % down. At t =
        // 0.8 the opacity is about 0.67.
        if (t > 0.7f) piece.element->SetStyle(StyleProperty::Opacity, 1 - (t - 0.7f) / 0.3f);
    }

    // The longest piece ends at about 1.5 + 4 = 5.5 s, so normally the 6 s limit decides when the
    // layer goes.
    if (pieces.empty() && elapsed > LIFETIME_SECONDS) {
        Detach(container);
        GetEngine().Destroy(GetGameObject());
    }
}

void ConfettiAnimator::OnDestroy() { Detach(container); }

} // namespace Tovra::Samples
