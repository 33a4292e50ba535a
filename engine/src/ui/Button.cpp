#include <tovra/engine/ui/Button.h>

namespace Tovra::Engine {

void Button::OnClickAtTarget()
{
    if (!clicked) return;
    auto action = clicked; // the action may replace itself
    action();
}

} // namespace Tovra::Engine
