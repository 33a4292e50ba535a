#pragma once

#include <tovra/engine/scene/Component.h>
#include <tovra/engine/types/Rect.h>

#include <string>

namespace Tovra::Samples {

/// A small centred box with a title and a message that tells the player how a sign-in step
/// ended. It takes no input and destroys its own scene object 3 s after Show; its rectangle is
/// fixed from the screen size at Show. Drawn with the immediate-mode GUI each pass while shown.
class AuthPopup : public Engine::Component {
public:
    static constexpr double LIFETIME_SECONDS = 3.0;

    AuthPopup() = default;

    std::string title;
    std::string message;
    bool isShowing = false;
    Engine::Rect windowRect;

    /// Shows the two lines centred on the screen and schedules the object's destruction.
    void Show(const std::string& title, const std::string& message);

protected:
    void OnGUI() override;
};

} // namespace Tovra::Samples
