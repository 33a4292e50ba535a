#include "app/ScreenSection.h"

#include <tovra/engine/ui/StyleKeywords.h>

namespace Tovra::Samples {

void ScreenSection::Show(bool visible)
{
    auto* screen = document.Get();
    auto element = screen ? screen->Root()->Q(elementName) : nullptr;
    if (!element) return;
    // Visibility, not display: the tabs own the section's display.
    element->SetStyle(Engine::StyleProperty::Visibility, visible ? Engine::Visibility::Visible : Engine::Visibility::Hidden);
}

} // namespace Tovra::Samples
