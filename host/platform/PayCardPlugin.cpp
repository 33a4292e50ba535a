/*
 * Builds a Java class whose getInstance answers one object, and whose calls write the card state
 * and a journal into one shared block. Calls from the app change that block through the lambdas
 * defined in the constructor; reports from the page go the other way, through Queue, which turns
 * them into engine messages. An openURL has to come before a report, since Queue drops reports
 * while no card is presented.
 */
#include "platform/PayCardPlugin.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/NativeJavaClass.h>
#include <tovra/engine/platform/NativeJavaObject.h>
#include <tovra/popup/TovraPayCard.h>

namespace Tovra::Host {

using TovraPopup::TovraPayCard;

// Owned jointly by the plugin and the closures of the Java methods, so a call arriving after the
// plugin is gone still finds valid memory.
struct PayCardPlugin::Shared {
    CardState card;
    Journal journal;
};

namespace {

template <class T> void Append(std::vector<T>& list, T entry)
{
    // Evicting before the push keeps the list within its limit: at 256 entries the first goes and
    // the new one becomes the 256th.
    if (list.size() >= PayCardPlugin::MAX_JOURNAL_ENTRIES) list.erase(list.begin());
    list.push_back(std::move(entry));
}

const char* MessageFor(CardReport report)
{
    switch (report) {
    case CardReport::PaymentSuccess: return "OnAndroidPaymentSuccess";
    case CardReport::PaymentFailure: return "OnAndroidPaymentFailure";
    case CardReport::Dismissed: return "OnAndroidDialogDismissed";
    case CardReport::Optin: return "OnAndroidOptinResponse";
    }
    return "OnAndroidDialogDismissed";
}

} // namespace

PayCardPlugin::PayCardPlugin(Engine::Engine& engine)
    : engine(engine)
    , shared(std::make_shared<Shared>())
    , javaClass(std::make_shared<Engine::NativeJavaClass>(TovraPayCard::PLUGIN_CLASS))
{
    auto instance = std::make_shared<Engine::NativeJavaObject>(TovraPayCard::PLUGIN_CLASS);
    auto state = shared;
    instance->Define("setCardConfiguration", [state](float height, float vertical, float width) {
        state->card.geometry = {height, vertical, width};
        Append(state->journal.configurations, state->card.geometry);
    });
    instance->Define("openURL", [state](std::string url) {
        // Copied here because the journal entry below moves url away; the order of the two
        // matters.
        state->card.url = url;
        state->card.presented = true;
        Append(state->journal.opens, Open{std::move(url), state->card.geometry, state->card.forceSwitch});
    });
    instance->Define("resetPresentationState", [state]() {
        state->card.presented = false;
        ++state->journal.resets;
    });
    instance->Define("isCurrentlyPresented", [state]() { return state->card.presented; });
    instance->Define("getForceSafariViewController", [state]() { return state->card.forceSwitch; });
    instance->Define("setForceSafariViewController", [state](bool value) {
        state->card.forceSwitch = value;
        Append(state->journal.forceWrites, value);
    });
    // The class holds the object; the object's methods hold only the state: no cycle.
    javaClass->DefineStatic("getInstance", [state, instance]() -> std::shared_ptr<Engine::JavaObject> {
        ++state->journal.getInstanceCalls;
        return instance;
    });
    Register();
}

PayCardPlugin::~PayCardPlugin()
{
    auto& bridge = engine.GetJavaBridge();
    try {
        // Another class may have been registered under this name since, so it is removed only if
        // it is still ours.
        if (bridge.Bind(TovraPayCard::PLUGIN_CLASS) == javaClass) bridge.UnregisterClass(TovraPayCard::PLUGIN_CLASS);
    } catch (const std::exception&) {
        // Already taken off the bridge: nothing to undo.
    }
}

void PayCardPlugin::Register() { engine.GetJavaBridge().RegisterClass(TovraPayCard::PLUGIN_CLASS, javaClass); }

PayCardPlugin::CardState PayCardPlugin::Card() const { return shared->card; }

PayCardPlugin::Journal PayCardPlugin::Calls() const { return shared->journal; }

void PayCardPlugin::Reset()
{
    // Assigned in place because the Java methods hold this same block; a new Shared would leave
    // them writing to the old one.
    shared->card = {};
    shared->journal = {};
}

bool PayCardPlugin::Queue(CardReport report, std::string value)
{
    // 256 bytes pass and 257 are refused. This comes first, so an overlong value gives false even
    // when no card is shown.
    if (value.size() > MAX_VALUE_BYTES) return false;
    // A real card reports only while it shows a page, and is dismissed once: a second close
    // click, or a report from a page already closed, must not reach the game as a callback.
    if (!shared->card.presented) {
        Engine::Log::Warning("[Preview] card: a report was ignored, no card is shown");
        return true;
    }
    // Cleared before sending, so a second dismissal stops at the check above.
    if (report == CardReport::Dismissed) shared->card.presented = false;
    engine.SendMessage(TovraPayCard::OBJECT_NAME, MessageFor(report), std::move(value));
    return true;
}

} // namespace Tovra::Host
