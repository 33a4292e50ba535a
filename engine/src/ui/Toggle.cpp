/*
 * Keeps a toggle's on/off value and reports changes to it. A click flips the value through
 * SetValue, which stores and journals it by way of SetValueWithoutNotify and then tells the
 * subscribers.
 */
#include <tovra/engine/ui/Toggle.h>

#include <tovra/engine/core/Log.h>

#include <exception>

namespace Tovra::Engine {

void Toggle::SetValueWithoutNotify(bool newValue)
{
    if (newValue == value) return;
    value = newValue;
    if (!Journaled()) return;
    UiChange change;
    change.op = UiChangeOp::ToggleValue;
    change.id = Id();
    change.flag = value;
    Journal(std::move(change));
}

// The value is stored before the callbacks run, so a handler that reads the toggle sees the new
// state. A std::exception from a callback is logged and the new value stays.
void Toggle::SetValue(bool newValue)
{
    bool old = value;
    if (newValue == old) return;
    SetValueWithoutNotify(newValue);
    try {
        valueChanged.Invoke(old, newValue);
    } catch (const std::exception& e) {
        Log::Error(std::string("[UI] Error in value-changed callback: ") + e.what());
    }
}

EventToken Toggle::RegisterValueChangedCallback(std::function<void(bool, bool)> handler)
{
    return valueChanged.Subscribe(std::move(handler));
}

EventToken Toggle::RegisterValueChangedCallback(const Object& owner, std::function<void(bool, bool)> handler)
{
    return valueChanged.Subscribe(owner, std::move(handler));
}

bool Toggle::UnregisterValueChangedCallback(EventToken token) { return valueChanged.Unsubscribe(token); }

void Toggle::OnClickAtTarget() { SetValue(!value); }

void Toggle::Describe(nlohmann::json& out) const
{
    TextElement::Describe(out);
    out["value"] = value;
}

} // namespace Tovra::Engine
