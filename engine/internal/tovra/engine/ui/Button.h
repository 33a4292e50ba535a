#pragma once

#include <tovra/engine/scene/Lifeline.h>
#include <tovra/engine/ui/TextElement.h>

#include <functional>

namespace Tovra::Engine {

/// A pressable text. A click runs its click handlers (as on any element) and then its press
/// action, when the click reaches it.
class Button : public TextElement {
public:
    std::string_view KindName() const override { return "Button"; }

    /// Sets the press action (replacing the previous one; empty: none).
    void SetClicked(std::function<void()> action)
    {
        clicked = std::move(action);
        clickedOwner = {};
    }
    /// The same, bound to `owner`: the action is dropped, never run, once the owner is destroyed.
    void SetClicked(const Object& owner, std::function<void()> action)
    {
        clicked = std::move(action);
        clickedOwner = Lifeline(owner);
    }
    bool HasClicked() const { return clicked && clickedOwner.Holds(); }

protected:
    void OnClickAtTarget() override;

private:
    std::function<void()> clicked;
    Lifeline clickedOwner;
};

} // namespace Tovra::Engine
