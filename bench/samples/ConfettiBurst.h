#pragma once

// The store's confetti brought to its busiest: shared by the benchmarks that measure that frame.

#include "shell/ConfettiAnimator.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/UiSystem.h>

#include <memory>

namespace Tovra::Bench {

/// One frame of a 60 fps game.
inline constexpr double CONFETTI_FRAME = 1.0 / 60.0;

/// Starts a burst on a layer under `root` and ticks until every piece's delay is over (1.5 s),
/// then drops the journal so far. Between then and 4 s all 250 pieces move. The animator is
/// owned by its game object in `engine`.
inline Samples::ConfettiAnimator* StartConfettiBurst(Engine::Engine& engine, const std::shared_ptr<Engine::VisualElement>& root)
{
    auto layer = Engine::VisualElement::Create();
    layer->SetPickingMode(Engine::PickingMode::Ignore);
    root->Add(layer);
    auto& animator = engine.CreateGameObject("ConfettiAnimator").AddComponent<Samples::ConfettiAnimator>();
    animator.Initialize(layer, root);
    while (animator.Elapsed() < 1.5f) engine.Tick();
    engine.GetUi().TakeJournal();
    return &animator;
}

} // namespace Tovra::Bench
