#pragma once

#include "shell/SuccessPopup.h"

#include <tovra/engine/particles/ParticleSystem.h>
#include <tovra/engine/scene/WeakRef.h>

#include <string>

namespace Tovra::Samples {

/// The success popup with a confetti wish and a particle effect from the scene set-up. It makes
/// no confetti of its own (the store starts the UI confetti beside it); at destruction it takes
/// the assigned effect's scene object with it.
class EnhancedSuccessPopup : public SuccessPopup {
public:
    EnhancedSuccessPopup() = default;

    /// The confetti wish last passed to Show; nothing reads it.
    bool showConfetti = false;
    /// A particle effect assigned in the scene set-up (never by code), destroyed with the popup.
    Engine::WeakRef<Engine::ParticleSystem> confettiSystem;

    /// Remembers the wish, then shows the popup as SuccessPopup::Show does.
    void Show(const std::string& title, const std::string& message, bool withConfetti);
    using SuccessPopup::Show;
    /// Logs that UI confetti is skipped in favour of the particle effect.
    void CreateUIConfetti();

protected:
    void OnDestroy() override;
};

} // namespace Tovra::Samples
