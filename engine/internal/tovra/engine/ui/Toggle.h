#pragma once

#include <tovra/engine/core/Event.h>
#include <tovra/engine/ui/TextElement.h>

#include <functional>

namespace Tovra::Engine {

/// An on/off switch. A click flips it. Value-changed callbacks get (old value, new value) and
/// run only when the value really changes through SetValue or a click.
class Toggle : public TextElement {
public:
    std::string_view KindName() const override { return "Toggle"; }

    bool Value() const { return value; }
    /// Sets the value and, when it changed, runs the value-changed callbacks.
    void SetValue(bool newValue);
    /// Sets the value without running any callback (still journaled, so a view shows it).
    void SetValueWithoutNotify(bool newValue);

    /// Adds a value-changed callback; returns its token.
    EventToken RegisterValueChangedCallback(std::function<void(bool oldValue, bool newValue)> handler);
    /// The same, bound to `owner`: dropped, never run, once the owner is destroyed.
    EventToken RegisterValueChangedCallback(const Object& owner, std::function<void(bool oldValue, bool newValue)> handler);
    /// Removes one; false when the token is unknown.
    bool UnregisterValueChangedCallback(EventToken token);

    void Describe(nlohmann::json& out) const override;

protected:
    void OnClickAtTarget() override;

private:
    bool value = false;
    Event<bool, bool> valueChanged;
};

} // namespace Tovra::Engine
