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
    if (closedHintName.empty()) return;
    if (auto hint = element->Q(closedHintName)) {
        // Visible inside a hidden section: visibility is inherited unless an element sets its own.
        hint->SetStyle(Engine::StyleProperty::Display, visible ? Engine::Display::None : Engine::Display::Flex);
        hint->SetStyle(Engine::StyleProperty::Visibility, visible ? Engine::Visibility::Hidden : Engine::Visibility::Visible);
    }
}

} // namespace Tovra::Samples
