#include <tovra/engine/ui/Button.h>

namespace Tovra::Engine {

void Button::OnClickAtTarget()
{
    if (!clicked) return;
    if (!clickedOwner.Holds()) {
        clicked = nullptr; // release what it captured
        return;
    }
    auto action = clicked; // the action may replace itself
    action();
}

} // namespace Tovra::Engine
