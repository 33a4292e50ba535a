/*
 * Plays the Java payment card class: the game calls the methods defined here, and they record in
 * Shared what the card would show. Reports travel the other way: Queue stores them, and Deliver,
 * run at frame end, drops those that arrive while no card is presented and sends the rest to the
 * game as messages. One mutex in Shared guards the card, the journal and the pending reports, so
 * calls and reports may come from different threads.
 */
#include "PayCardPlugin.h"

#include "TovraPayCard.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/NativeJavaClass.h>
#include <tovra/engine/platform/NativeJavaObject.h>

#include <mutex>

namespace Tovra::Host {

using TovraPopup::TovraPayCard;

struct PayCardPlugin::Shared {
    struct Pending {
        CardReport report;
        std::string value;
    };
    mutable std::mutex mutex;
    CardState card;
    Journal journal;
    std::vector<Pending> pending;
};

namespace {

// Drops the oldest entry first, so a long session keeps the latest MAX_JOURNAL_ENTRIES entries and
// memory stays bounded.
template <class T>
void Append(std::vector<T>& list, T entry)
{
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
    // The methods capture this state rather than the plugin, so an object the game still holds
    // stays usable after the plugin is destroyed.
    auto state = shared;
    instance->Define("setCardConfiguration", [state](float height, float vertical, float width) {
        std::lock_guard lock(state->mutex);
        state->card.geometry = {height, vertical, width};
        Append(state->journal.configurations, state->card.geometry);
    });
    instance->Define("openURL", [state](std::string url) {
        std::lock_guard lock(state->mutex);
        state->card.url = url;
        state->card.presented = true;
        // The entry copies the geometry and switch as they are at this call; later configuration
        // does not alter it.
        Append(state->journal.opens, Open{std::move(url), state->card.geometry, state->card.forceSwitch});
    });
    instance->Define("resetPresentationState", [state]() {
        std::lock_guard lock(state->mutex);
        state->card.presented = false;
        ++state->journal.resets;
    });
    instance->Define("isCurrentlyPresented", [state]() {
        std::lock_guard lock(state->mutex);
        return state->card.presented;
    });
    instance->Define("getForceSafariViewController", [state]() {
        std::lock_guard lock(state->mutex);
        return state->card.forceSwitch;
    });
    instance->Define("setForceSafariViewController", [state](bool value) {
        std::lock_guard lock(state->mutex);
        state->card.forceSwitch = value;
        Append(state->journal.forceWrites, value);
    });
    // The class holds the object; the object's methods hold only the state: no cycle.
    javaClass->DefineStatic("getInstance", [state, instance]() -> std::shared_ptr<Engine::JavaObject> {
        std::lock_guard lock(state->mutex);
        ++state->journal.getInstanceCalls;
        return instance;
    });
    Register();
    hook = engine.AddFrameHook(Engine::FrameHook::FrameEnd, [this] { Deliver(); });
}

PayCardPlugin::~PayCardPlugin()
{
    // The hook calls Deliver on this object, so it must go before the members are torn down.
    engine.RemoveFrameHook(hook);
    auto& bridge = engine.GetJavaBridge();
    try {
        // Another class may have been registered under the same name since, so only our own is
        // removed.
        if (bridge.Bind(TovraPayCard::PLUGIN_CLASS) == javaClass) bridge.UnregisterClass(TovraPayCard::PLUGIN_CLASS);
    } catch (const std::exception&) {
        // Already taken off the bridge: nothing to undo.
    }
}

void PayCardPlugin::Register() { engine.GetJavaBridge().RegisterClass(TovraPayCard::PLUGIN_CLASS, javaClass); }

PayCardPlugin::CardState PayCardPlugin::Card() const
{
    std::lock_guard lock(shared->mutex);
    return shared->card;
}

PayCardPlugin::Journal PayCardPlugin::Calls() const
{
    std::lock_guard lock(shared->mutex);
    return shared->journal;
}

void PayCardPlugin::Reset()
{
    std::lock_guard lock(shared->mutex);
    shared->card = {};
    shared->journal = {};
    // Cleared along with the card, so old reports cannot reach a card opened later.
    shared->pending.clear();
}

// True means stored, not delivered: Deliver still discards the report if no card is shown by then.
// An oversized value and a full queue both give false.
bool PayCardPlugin::Queue(CardReport report, std::string value)
{
    if (value.size() > MAX_VALUE_BYTES) return false;
    std::lock_guard lock(shared->mutex);
    if (shared->pending.size() >= MAX_PENDING_REPORTS) return false;
    shared->pending.push_back({report, std::move(value)});
    return true;
}

std::size_t PayCardPlugin::Pending() const
{
    std::lock_guard lock(shared->mutex);
    return shared->pending.size();
}

void PayCardPlugin::Deliver()
{
    std::vector<Shared::Pending> taken;
    std::size_t ignored = 0;
    {
        std::lock_guard lock(shared->mutex);
        std::vector<Shared::Pending> queued;
        queued.swap(shared->pending);
        // A real card reports only while it shows a page, and is dismissed once: a second close
        // click, or a report from a page already closed, must not reach the game as a callback.
        for (auto& entry : queued) {
            // Read anew for each entry, as a dismissal clears it for those behind it. With a card
            // shown, PaymentSuccess, Dismissed, Dismissed passes the first two and ignores the
            // third.
            if (!shared->card.presented) {
                ++ignored;
                continue;
            }
            if (entry.report == CardReport::Dismissed) shared->card.presented = false;
            taken.push_back(std::move(entry));
        }
    }
    if (ignored) Engine::Log::Warning("[Preview] card: " + std::to_string(ignored) + " report(s) ignored, no card is shown");
    // Sent with the lock released: a receiver that calls openURL or another card method from its
    // handler would otherwise lock the same non-recursive mutex again on this thread.
    for (auto& entry : taken) engine.SendMessage(TovraPayCard::OBJECT_NAME, MessageFor(entry.report), std::move(entry.value));
}

} // namespace Tovra::Host
