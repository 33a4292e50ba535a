/*
 * Extends SuccessPopup with a stored confetti flag and with the clean-up of an assigned particle
 * effect, leaving the display itself to the base class.
 */
#include "shell/EnhancedSuccessPopup.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>

namespace Tovra::Samples {

void EnhancedSuccessPopup::Show(const std::string& title, const std::string& message, bool withConfetti)
{
    showConfetti = withConfetti;
    SuccessPopup::Show(title, message);
}

void EnhancedSuccessPopup::CreateUIConfetti()
{
    Engine::Log::Info("[Tovra] UI confetti creation skipped - using world-space confetti instead");
}

void EnhancedSuccessPopup::OnDestroy()
{
    SuccessPopup::OnDestroy();
    // Get gives null if no effect is set, and nothing more is destroyed.
    if (auto* effect = confettiSystem.Get()) GetEngine().Destroy(effect->GetGameObject());
}

} // namespace Tovra::Samples
