#pragma once

#include "platform/CardReport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovra::Engine {
class Engine;
class NativeJavaClass;
} // namespace Tovra::Engine

namespace Tovra::Host {

/// The desktop's stand-in for the Android card plugin "com.tovra.popup.TovraPayCardPlugin".
///
/// Model: a native class on the engine's Java bridge whose singleton ("getInstance") answers the
/// calls TovraPayCard makes: setCardConfiguration, openURL, resetPresentationState,
/// isCurrentlyPresented, get/setForceSafariViewController. It keeps what a real card keeps (the
/// geometry, the page shown, whether it is presented, the force switch) and draws nothing itself:
/// the live preview reads Card() and draws it. What the page reports (paid, declined, dismissed,
/// a channel chosen) comes in through Queue() on the main thread (the preview server's threads
/// hand it over with Engine::Post) and becomes the message a real plugin sends to the
/// "TovraPayCard" object, which the engine delivers in its next input step. A dismissal closes the card; a
/// payment outcome leaves it open, as the checkout page then says the player may close it and
/// the store acts on that close. Calls() keeps a journal of the calls for tests and diagnostics.
///
/// The bridge may hold the class longer than this object: its methods share the state, never
/// `this`. The engine must outlive the plugin. Main thread only.
class PayCardPlugin {
public:
    /// Longest report value passed on; longer ones are refused.
    static constexpr std::size_t MAX_VALUE_BYTES = 256;
    /// Entries each journal list keeps (the oldest go first).
    static constexpr std::size_t MAX_JOURNAL_ENTRIES = 256;

    /// The three fractions of setCardConfiguration, in its order.
    struct Geometry {
        float heightRatio = 0.6f;
        float verticalPosition = 1.0f;
        float widthRatio = 1.0f;
        bool operator==(const Geometry&) const = default;
    };
    /// What the card shows now.
    struct CardState {
        std::string url; ///< the last page opened ("" before the first)
        Geometry geometry;
        bool forceSwitch = false; ///< a browser view in place of the card
        bool presented = false;
        bool operator==(const CardState&) const = default;
    };
    /// One openURL, with what the plugin knew at that moment.
    struct Open {
        std::string url;
        Geometry geometry;
        bool forceSwitch = false;
    };
    /// The calls received, oldest first.
    struct Journal {
        std::vector<Geometry> configurations;
        std::vector<Open> opens;
        std::vector<bool> forceWrites;
        int resets = 0;
        int getInstanceCalls = 0;
    };

    /// Registers the class on the engine's bridge.
    explicit PayCardPlugin(Engine::Engine& engine);
    /// Takes the class off the bridge if it is still this one.
    ~PayCardPlugin();
    PayCardPlugin(const PayCardPlugin&) = delete;
    PayCardPlugin& operator=(const PayCardPlugin&) = delete;

    /// Puts the class (back) on the bridge.
    void Register();

    /// A copy of the card's state.
    CardState Card() const;
    /// A copy of the journal.
    Journal Calls() const;
    /// Forgets the journal and the card state.
    void Reset();

    /// Sends what the page reported to the "TovraPayCard" object (delivered in the next input
    /// step). The value is the page's (the opt-in type; otherwise passed on unread). Reports
    /// while no card is shown are ignored with a warning (true: the report was valid). False,
    /// and nothing sent, when the value is too long.
    bool Queue(CardReport report, std::string value = {});

private:
    struct Shared;

    Engine::Engine& engine;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<Engine::NativeJavaClass> javaClass;
};

} // namespace Tovra::Host
