// What the player sees of a sign-in step: the popup and the particle confetti.
#include "signin/AuthenticationManager.h"

#include "signin/AuthPopup.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/gui/Canvas.h>
#include <tovra/engine/gui/CanvasScaler.h>
#include <tovra/engine/platform/Screen.h>

#include <string>

namespace Tovra::Samples {

// ---- Feedback ----

void AuthenticationManager::ShowPopup(const std::string& title, const std::string& message, bool withConfetti)
{
    // Every message gets an object of its own, so a second message never overwrites a popup
    // already on screen.
    auto& popup = GetEngine().CreateGameObject("AuthPopup").AddComponent<AuthPopup>();
    popup.Show(title, message);
    if (withConfetti) CreateConfettiEffect();
}

void AuthenticationManager::CreateConfettiEffect()
{
    Engine::GameObject& system = GetEngine().CreateGameObject("ConfettiSystem");
    auto& canvas = system.AddComponent<Engine::Canvas>();
    canvas.renderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
    canvas.sortingOrder = 1000;
    auto& scaler = system.AddComponent<Engine::CanvasScaler>();
    scaler.uiScaleMode = Engine::CanvasScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1920, 1080};

    for (int index = 0; index < CONFETTI_EMITTERS; ++index) {
        Engine::GameObject& emitter = GetEngine().CreateGameObject("ConfettiEmitter_" + std::to_string(index));
        emitter.SetParent(&system);
        // The index alone sets an emitter's colour, start delay and place on the screen, so the
        // loop needs no other state.
        ConfigureConfettiParticles(emitter.AddComponent<Engine::ParticleSystem>(), index);
    }
    // The emitters are children of this object, so one delayed destroy covers them all. The delay
    // must outlast the last particles: emitter 4 fires its second burst at 0.7 s and its particles
    // live 4 s, ending at 4.7 s, inside the 5 s lifetime.
    GetEngine().Destroy(system, CONFETTI_LIFETIME_SECONDS);
}

void AuthenticationManager::ConfigureConfettiParticles(Engine::ParticleSystem& confetti, int index)
{
    confetti.main.startLifetime = 4;
    confetti.main.startSpeed = 300;
    confetti.main.startSize = 20;
    confetti.main.startColor = GetConfettiColor(index);
    confetti.main.maxParticles = 40;
    // No steady stream: particles come only from the two bursts below.
    confetti.emission.rateOverTime = 0;
    Engine::ParticleBurst first;
    // Each emitter starts 0.1 s after the one before it; index 2 fires at 0.2 s and again at 0.5
    // s.
    first.time = index * 0.1;
    first.count = 20;
    first.cycleCount = 1;
    Engine::ParticleBurst second;
    second.time = index * 0.1 + 0.3;
    second.count = 25;
    second.cycleCount = 1;
    confetti.emission.bursts = {first, second};
    // Spread along the lower part of the screen, so the bursts rise across it.
    const Engine::Screen& screen = GetEngine().GetScreen();
    // Dividing by one more than the emitter count keeps both edges free: a 1920 pixel wide screen
    // gives 320, 640, 960, 1280 and 1600.
    confetti.position = {static_cast<float>(screen.width) * static_cast<float>(index + 1) / (CONFETTI_EMITTERS + 1),
                         static_cast<float>(screen.height) * 0.8f};
    confetti.Play();
}

Engine::Color AuthenticationManager::GetConfettiColor(int index)
{
    static constexpr Engine::Color COLORS[] = {{1, 0.92156863f, 0.015686275f, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    // The remainder of a negative number is negative in C++, so 5 is added and the remainder taken
    // again: -1 gives 4, and 5 gives 0.
    int slot = ((index % 5) + 5) % 5;
    return COLORS[slot];
}

} // namespace Tovra::Samples
