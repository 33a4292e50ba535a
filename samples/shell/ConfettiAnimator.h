#pragma once

#include <tovra/engine/scene/Component.h>
#include <tovra/engine/types/Color.h>
#include <tovra/engine/ui/VisualElement.h>

#include <array>
#include <memory>
#include <vector>

namespace Tovra::Samples {

/// A burst of confetti over the store screen, made of UI elements only.
///
/// Model: the caller makes a full-screen layer that ignores pointer input, attaches it under the
/// screen root, puts this component on a scene object of its own and calls Initialize once. That
/// fills the layer with 250 small squares, hidden at the top edge; each frame the animator shows a
/// square once its start delay has passed, moves it down the layer with an ease-out (drifting
/// sideways and spinning), fades it over the last 30 % of its fall and removes it at the end.
/// When every piece is gone and more than 6 s have passed, or when someone detaches the layer,
/// the animator removes the layer and destroys its own object; destroying the object early (the
/// caller's 6 s timer) removes the layer as well. Random values come from the engine's
/// general-purpose source, drawn per piece in a fixed order. Main thread only.
class ConfettiAnimator : public Engine::Component {
public:
    static constexpr int PIECE_COUNT = 250;
    static constexpr float LIFETIME_SECONDS = 6.0f;

    /// One square of the burst.
    struct ConfettiPiece {
        std::shared_ptr<Engine::VisualElement> element;
        float startX = 0;        // % of the layer's width
        float startY = 0;        // the top edge
        float driftX = 0;        // sideways travel over the fall, % of the layer's width
        float rotationSpeed = 0; // degrees per second
        float duration = 0;      // seconds of fall
        float elapsed = 0;       // seconds since its delay ended
        float startDelay = 0;    // seconds before it shows
    };

    /// The palette the pieces are coloured from, in draw order.
    static const std::array<Engine::Color, 7>& Palette();

    ConfettiAnimator() = default;

    /// Fills `confettiContainer` (attached under `root`, covering it, ignoring input) with the
    /// burst's pieces; the motion runs in Update. The animator shares both elements.
    void Initialize(std::shared_ptr<Engine::VisualElement> confettiContainer, std::shared_ptr<Engine::VisualElement> root);

    /// The pieces still alive (owned by the animator), for tests and tools.
    const std::vector<ConfettiPiece>& Pieces() const { return pieces; }
    /// Seconds since the first update.
    float Elapsed() const { return elapsed; }

protected:
    void Update() override;
    void OnDestroy() override;

private:
    std::shared_ptr<Engine::VisualElement> container;
    std::shared_ptr<Engine::VisualElement> rootElement;
    std::vector<ConfettiPiece> pieces;
    float elapsed = 0;
};

} // namespace Tovra::Samples
