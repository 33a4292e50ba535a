/*
 * Builds a fake Java plugin out of lambdas that record calls in one shared State. Calls come in
 * through the bridge once Register() has run: getInstance hands out the instance, whose methods
 * store geometry, the switch and the opened pages. Reports go the other way, as engine messages to
 * the card's object, and leave the State untouched, so a reported dismissal does not clear
 * presented; resetPresentationState does.
 */
#include "popup/FakePayCardPlugin.h"

#include "TovraPayCard.h"

namespace Tovra::Testing {

FakePayCardPlugin::FakePayCardPlugin()
    : state(std::make_shared<State>())
    , javaClass(std::make_shared<Engine::NativeJavaClass>(TovraPopup::TovraPayCard::PLUGIN_CLASS))
    , instance(std::make_shared<Engine::NativeJavaObject>(TovraPopup::TovraPayCard::PLUGIN_CLASS))
{
    // The methods capture the state, not this: the bridge may outlive a moved-from holder.
    auto seen = state;
    instance->Define("setCardConfiguration", [seen](float height, float vertical, float width) {
        seen->geometry = {height, vertical, width};
        seen->configurations.push_back(seen->geometry);
    });
    instance->Define("openURL", [seen](std::string url) {
        // The geometry and switch are copied at this moment, so later calls do not change what
        // this page was opened with.
        seen->opens.push_back({std::move(url), seen->geometry, seen->forceSwitch});
        seen->presented = true;
    });
    instance->Define("resetPresentationState", [seen]() {
        seen->presented = false;
        ++seen->resets;
    });
    instance->Define("isCurrentlyPresented", [seen]() { return seen->presented; });
    instance->Define("getForceSafariViewController", [seen]() { return seen->forceSwitch; });
    instance->Define("setForceSafariViewController", [seen](bool value) {
        seen->forceSwitch = value;
        seen->forceWrites.push_back(value);
    });
    // The class refers to the instance weakly and does not keep it alive. Once its last owner is
    // gone, getInstance still counts the call but returns null.
    std::weak_ptr<Engine::NativeJavaObject> object = instance;
    javaClass->DefineStatic("getInstance", [seen, object]() -> std::shared_ptr<Engine::JavaObject> {
        ++seen->getInstanceCalls;
        return object.lock();
    });
}

void FakePayCardPlugin::Register(Engine::Engine& engine)
{
    engine.GetJavaBridge().RegisterClass(TovraPopup::TovraPayCard::PLUGIN_CLASS, javaClass);
}

void FakePayCardPlugin::ReportSuccess(Engine::Engine& engine) const
{
    engine.SendMessage(TovraPopup::TovraPayCard::OBJECT_NAME, "OnAndroidPaymentSuccess", "");
}

void FakePayCardPlugin::ReportFailure(Engine::Engine& engine) const
{
    engine.SendMessage(TovraPopup::TovraPayCard::OBJECT_NAME, "OnAndroidPaymentFailure", "");
}

void FakePayCardPlugin::ReportDismissed(Engine::Engine& engine) const
{
    engine.SendMessage(TovraPopup::TovraPayCard::OBJECT_NAME, "OnAndroidDialogDismissed", "");
}

void FakePayCardPlugin::ReportOptin(Engine::Engine& engine, const std::string& optinType) const
{
    // Unlike the other three reports, this one carries a payload: the opt-in type.
    engine.SendMessage(TovraPopup::TovraPayCard::OBJECT_NAME, "OnAndroidOptinResponse", optinType);
}

} // namespace Tovra::Testing
