/*
 * Holds an element's text, journaling a new value only when it differs and the element is
 * journaled, and adds it to the element's description.
 */
#include <tovra/engine/ui/TextElement.h>

namespace Tovra::Engine {

void TextElement::SetText(std::string value)
{
    if (value == text) return;
    text = std::move(value);
    if (!Journaled()) return;
    UiChange change;
    change.op = UiChangeOp::Text;
    change.id = Id();
    change.text = text;
    Journal(std::move(change));
}

void TextElement::Describe(nlohmann::json& out) const
{
    VisualElement::Describe(out);
    out["text"] = text;
}

} // namespace Tovra::Engine
