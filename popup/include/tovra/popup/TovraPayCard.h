#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/async/RoutineHandle.h>
#include <tovra/engine/core/Event.h>
#include <tovra/engine/platform/JavaClass.h>
#include <tovra/engine/platform/JavaObject.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/WeakRef.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TovraPopup {

/// Shows shop pages (checkouts, channel selection) inside the app, in a card over the game or in
/// a smaller centred popup, and turns the card's reports into events.
///
/// Model: one live card per engine, on a scene object named "TovraPayCard" that survives screen
/// loads; Instance() creates it on first use, and any further copy destroys its own object at
/// creation. The card itself is drawn by the Android plugin "com.tovra.popup.TovraPayCardPlugin",
/// reached through the engine's Java bridge and bound on the first open, not at creation. The
/// plugin reports back with messages to the object "TovraPayCard" (OnAndroidPaymentSuccess,
/// OnAndroidPaymentFailure, OnAndroidDialogDismissed, OnAndroidOptinResponse), delivered on the
/// main thread. Where no plugin can be bound, pages open in the system browser.
///
/// At creation the live card starts fetching its flags for this device from Flagsmith; every open
/// waits for that fetch to end (answer, failure or the 5 s timeout) so a page never opens while
/// a flag may still switch it to a browser view. The force switch lives in the plugin only; a
/// write made before the plugin is bound (the store's, or the flag's) is held, the last one
/// winning, and delivered right after binding, before the page opens. Main thread only.
class TovraPayCard : public Tovra::Engine::Component {
public:
    /// One trait of the identity request.
    struct FlagsmithTrait {
        std::string trait_key; ///< The trait's name ("bundle_id", "device_model", "os_version").
        std::string trait_value; ///< The trait's value.
    };
    /// What the card posts to Flagsmith's identities endpoint.
    struct FlagsmithIdentityRequest {
        std::string identifier; ///< The device's unique identifier.
        std::vector<FlagsmithTrait> traits; ///< The app id, the device model and the operating system, in that order.
    };
    /// The feature a flag belongs to; only its name is read.
    struct FlagsmithFeature {
        std::string name; ///< The feature's name ("force_chromecustomtab", ...).
    };
    /// One flag of the answer.
    struct FlagsmithFlag {
        bool enabled = false; ///< Whether the flag is on.
        FlagsmithFeature feature; ///< The flag's feature.
    };
    /// Flagsmith's answer; unset flags means the answer had no "flags" key.
    struct FlagsmithIdentityResponse {
        std::optional<std::vector<FlagsmithFlag>> flags; ///< The flags; absent when the answer had no "flags" key.
    };

    /// The scene object the card lives on and the plugin addresses its reports to.
    static constexpr const char* OBJECT_NAME = "TovraPayCard";
    /// The Java class of the Android card plugin.
    static constexpr const char* PLUGIN_CLASS = "com.tovra.popup.TovraPayCardPlugin";
    /// The path of Flagsmith's identities endpoint, after the "flagsmith.host" setting.
    static constexpr const char* FLAGSMITH_PATH = "/api/v1/identities/";
    /// How long the flag fetch may take before the card goes ahead without flags.
    static constexpr int FLAGSMITH_TIMEOUT_SECONDS = 5;
    /// The flag that asks for the browser view in place of the card.
    static constexpr const char* FLAG_FORCE_CHROME_CUSTOM_TAB = "force_chromecustomtab";
    /// The flag recognised for iOS; no effect here.
    static constexpr const char* FLAG_FORCE_SAFARI_VIEW = "force_sfsafariviewcontroller";

    /// The live card of the current engine, or empty.
    static Tovra::Engine::WeakRef<TovraPayCard> _instance;

    /// Flagsmith's client-side environment key (setting "flagsmith.api_key"); never logged.
    const std::string FLAGSMITH_API_KEY;
    /// Setting "flagsmith.host" followed by "/api/v1/identities/".
    const std::string FLAGSMITH_API_URL;

    /// Raised when the card is dismissed.
    Tovra::Engine::Event<> OnSafariViewDismissed;
    /// Raised when the page reports a successful payment.
    Tovra::Engine::Event<> OnPaymentSuccess;
    /// Raised when the page reports a failed or declined payment.
    Tovra::Engine::Event<> OnPaymentFailure;
    /// Raised with the payment channel the player chose on a channel-selection page.
    Tovra::Engine::Event<const std::string&> OnOptinResponse;

    /// Reads the Flagsmith settings of the engine the component is created in.
    TovraPayCard();

    /// The live card of the current engine, created (and its fetch started) on first use. The
    /// engine owns it; throws std::logic_error when the thread has no engine.
    static TovraPayCard& Instance();
    /// The live card of the current engine, or null; never creates one (not owned by the caller).
    static TovraPayCard* Existing();

    /// Shows url in the card (https:// is put in front of a URL without a scheme; an empty URL
    /// opens nothing). The callbacks replace the listeners of the three events; one not given
    /// leaves its event without listeners. Returns at once; the page opens once the flags are in.
    void OpenURL(std::string url, std::function<void()> dismissCallback = {}, std::function<void()> successCallback = {},
                 std::function<void()> failureCallback = {});
    /// As OpenURL, in a centred square popup, with the plugin's force switch off while it opens.
    void OpenPopup(std::string url, std::function<void()> dismissCallback = {}, std::function<void()> successCallback = {},
                   std::function<void()> failureCallback = {});

    /// Asks a bound plugin to forget its presentation state; nothing otherwise.
    void ResetPresentationState();
    /// Whether a bound plugin shows a page; false when unbound.
    bool IsCurrentlyPresented() const;

    /// The plugin's switch that forces a browser view in place of the card; false when unbound.
    bool ForceWebBasedCheckout() const;
    /// Writes the plugin's switch; before binding the write is held and delivered once bound.
    void SetForceWebBasedCheckout(bool value);

    /// The card's height as a fraction of the screen height (0.6 by default).
    float CardHeightRatio() const { return _cardHeightRatio; }
    /// Where the card's lower edge sits, from the top, as a fraction of the screen height (1.0).
    float CardVerticalPosition() const { return _cardVerticalPosition; }
    /// The card's width as a fraction of the screen width (1.0).
    float CardWidthRatio() const { return _cardWidthRatio; }
    /// Clamps to 0..1, stores and sends the geometry to a bound plugin (NaN is refused with a warning).
    void SetCardHeightRatio(float value);
    /// As SetCardHeightRatio, for the vertical position.
    void SetCardVerticalPosition(float value);
    /// As SetCardHeightRatio, for the width ratio.
    void SetCardWidthRatio(float value);
    /// Sends (height ratio, vertical position, width ratio) to a bound plugin; nothing otherwise.
    void ApplyCardConfiguration();

    /// Binds the plugin class and its singleton; logs the failure. A class that cannot be found
    /// is looked up again on the next call; a failed getInstance is not retried.
    void InitializeAndroidPlugin();

    /// The fetch routine (not started): posts this device's identity to Flagsmith, applies the
    /// answer and marks the configuration loaded however it ended.
    Tovra::Engine::Routine FetchFlagsmithConfiguration();
    /// Applies the flags of an answer (null or without flags: nothing).
    void ApplyFlagsmithConfiguration(const FlagsmithIdentityResponse* response);
    /// Whether the remote flags asked for the browser view in place of the card. A caller that
    /// writes ForceWebBasedCheckout before each open (the store) keeps it on while this holds.
    bool RemoteForcesWebBasedCheckout() const { return remoteForcesWebBasedCheckout; }

    /// True once the fetch has ended.
    bool FlagsmithConfigLoaded() const { return _flagsmithConfigLoaded; }
    /// The fetch routine started at creation (empty for a copy that was destroyed).
    const Tovra::Engine::RoutineHandle& FlagsmithFetchRoutine() const { return _flagsmithFetchRoutine; }

protected:
    /// Becomes the live card (and starts the flag fetch), or destroys its object when one lives.
    void Awake() override;

private:
    static TovraPayCard* InstanceIn(Tovra::Engine::Engine& engine);

    Tovra::Engine::Routine OpenURLWithFlagsmithConfig(std::string url, std::function<void()> dismissCallback,
                                                      std::function<void()> successCallback, std::function<void()> failureCallback,
                                                      bool isPopup);
    void SendCardConfiguration(float heightRatio, float verticalPosition, float widthRatio);
    /// The system browser, the card's way out when the plugin cannot show a page; a browser that
    /// cannot be started is logged, never thrown.
    void OpenInBrowser(const std::string& url);
    /// Stores value clamped to 0..1 into field and applies the geometry.
    void SetRatio(float& field, float value, const char* property);
    void RegisterPluginMessages();

    float _cardHeightRatio = 0.6f;
    float _cardVerticalPosition = 1.0f;
    float _cardWidthRatio = 1.0f;
    bool _flagsmithConfigLoaded = false;
    Tovra::Engine::RoutineHandle _flagsmithFetchRoutine;
    std::shared_ptr<Tovra::Engine::JavaClass> androidPlugin;
    std::shared_ptr<Tovra::Engine::JavaObject> androidPluginInstance;
    /// The last force-switch write made before the plugin object was bound.
    std::optional<bool> heldForceWebBasedCheckout;
    bool remoteForcesWebBasedCheckout = false;
};

} // namespace TovraPopup
