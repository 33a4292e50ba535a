#include <tovra/popup/TovraPayCard.h>

#include <tovra/engine/Engine.h>
#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/json/Json.h>
#include <tovra/popup/TovraPayCardJson.h>
#include <tovra/engine/net/HttpCall.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/JavaCall.h>
#include <tovra/engine/platform/JavaException.h>
#include <tovra/engine/platform/Screen.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

namespace TovraPopup {

namespace Engine = Tovra::Engine;

namespace {

const char* const LOG_PREFIX = "TovraPayCard: ";

// Schemes compare without case (RFC 3986): "HTTPS://shop/a" is a web address as it stands.
bool HasScheme(const std::string& url)
{
    // Only the URL's characters are lowered, so the scheme passed in must already be lower case.
    // The size test comes first because std::equal would otherwise read past the end of a short
    // URL; the cast is there because std::tolower is undefined for negative char values.
    auto startsWith = [&url](std::string_view scheme) {
        return url.size() >= scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return startsWith("http://") || startsWith("https://");
}

// Whatever a plugin call throws (a Java exception, a wrong result type, anything the plugin
// itself raises) is the same failure to the card: logged under its prefix, never passed on.
void LogPluginCallFailure(const char* method)
{
    // Call it only from inside a catch block: the text comes from the exception being handled at
    // that moment.
    Engine::Log::Error(std::string(LOG_PREFIX) + "Android plugin call '" + method
                       + "' failed: " + Engine::DescribeError(std::current_exception()));
}

} // namespace

// A reference reads empty once its engine is gone, so a fresh engine never sees an old card.
Engine::WeakRef<TovraPayCard> TovraPayCard::_instance;

// Host and path are joined as they are, so a host setting that ends in a slash would give two in a
// row. Both members are const: a setting changed later does not reach a card that already exists.
TovraPayCard::TovraPayCard()
    : FLAGSMITH_API_KEY(GetEngine().GetSettings().GetString("flagsmith.api_key"))
    , FLAGSMITH_API_URL(GetEngine().GetSettings().GetString("flagsmith.host") + FLAGSMITH_PATH)
{}

TovraPayCard* TovraPayCard::InstanceIn(Engine::Engine& engine)
{
    TovraPayCard* current = _instance.Get();
    // A live card that belongs to another engine counts as none, so the caller creates or
    // registers one for its own engine.
    return current && &current->GetEngine() == &engine ? current : nullptr;
}

TovraPayCard* TovraPayCard::Existing()
{
    Engine::Engine* engine = Engine::Engine::Current();
    return engine ? InstanceIn(*engine) : nullptr;
}

// AddComponent normally runs Awake, which registers the new card, so the lookup is repeated after
// it instead of registering the card twice.
TovraPayCard& TovraPayCard::Instance()
{
    auto& engine = Engine::Engine::Require();
    if (auto* existing = InstanceIn(engine)) return *existing;
    auto& object = engine.CreateGameObject(OBJECT_NAME);
    auto& created = object.AddComponent<TovraPayCard>();
    // Awake made it the instance; should a callback error have stopped Awake, still hand out this one.
    if (!InstanceIn(engine)) {
        _instance = &created;
        engine.KeepAcrossLoads(object);
    }
    return *_instance.Get();
}

void TovraPayCard::Awake()
{
    TovraPayCard* current = InstanceIn(GetEngine());
    if (current && current != this) {
        // A second card leaves before it registers messages or starts a fetch, so the plugin's
        // reports and the flags reach the first one only.
        GetEngine().Destroy(GetGameObject());
        return;
    }
    _instance = this;
    GetEngine().KeepAcrossLoads(GetGameObject());
    RegisterPluginMessages();
    // The handle is kept because opens wait on it; without it a page could be shown before the
    // flags are known.
    _flagsmithFetchRoutine = StartRoutine(FetchFlagsmithConfiguration());
}

void TovraPayCard::RegisterPluginMessages()
{
    // The first three messages drop their payload, while the opt-in one passes its text on
    // unchanged. Opening a page replaces the listeners of these three events but leaves those of
    // OnOptinResponse alone.
    RegisterMessage("OnAndroidPaymentSuccess", [this](const std::string&) { OnPaymentSuccess.Invoke(); });
    RegisterMessage("OnAndroidPaymentFailure", [this](const std::string&) { OnPaymentFailure.Invoke(); });
    RegisterMessage("OnAndroidDialogDismissed", [this](const std::string&) { OnSafariViewDismissed.Invoke(); });
    RegisterMessage("OnAndroidOptinResponse", [this](const std::string& optinType) { OnOptinResponse.Invoke(optinType); });
}

void TovraPayCard::OpenURL(std::string url, std::function<void()> dismissCallback, std::function<void()> successCallback,
                           std::function<void()> failureCallback)
{
    StartRoutine(OpenURLWithFlagsmithConfig(std::move(url), std::move(dismissCallback), std::move(successCallback),
                                            std::move(failureCallback), false));
}

void TovraPayCard::OpenPopup(std::string url, std::function<void()> dismissCallback, std::function<void()> successCallback,
                             std::function<void()> failureCallback)
{
    StartRoutine(OpenURLWithFlagsmithConfig(std::move(url), std::move(dismissCallback), std::move(successCallback),
                                            std::move(failureCallback), true));
}

// Parameters are taken by value because the routine outlives the call that started it; references
// would dangle after the first wait.
Engine::Routine TovraPayCard::OpenURLWithFlagsmithConfig(std::string url, std::function<void()> dismissCallback,
                                                         std::function<void()> successCallback, std::function<void()> failureCallback,
                                                         bool isPopup)
{
    // Leaving here, before the events are touched, keeps the callbacks of an earlier page in
    // place.
    if (url.empty()) co_return;
    if (!HasScheme(url)) url = "https://" + url;

    // If the fetch is no longer running, the open goes ahead even when the loaded flag was never
    // set, so it cannot wait for ever.
    if (!_flagsmithConfigLoaded && _flagsmithFetchRoutine.IsRunning()) co_await _flagsmithFetchRoutine;

    // The callbacks go in after the wait and before the plugin is asked for anything, so the first
    // report about this page already finds them.
    OnSafariViewDismissed.Set(std::move(dismissCallback));
    OnPaymentSuccess.Set(std::move(successCallback));
    OnPaymentFailure.Set(std::move(failureCallback));

    // A held "on" counts too: the popup must open with the switch off even on the first open,
    // and the write below then replaces the held value, to be restored once the page is open.
    bool restoreForce = false;
    if (isPopup && (ForceWebBasedCheckout() || heldForceWebBasedCheckout.value_or(false))) {
        SetForceWebBasedCheckout(false);
        restoreForce = true;
    }

    // Binding comes after the popup has written the switch, so a held "off" is what the plugin
    // receives first.
    InitializeAndroidPlugin();

    if (androidPluginInstance) {
        // The popup works on local copies, so the stored card geometry survives it and the next
        // OpenURL sends that again.
        float heightRatio = _cardHeightRatio;
        float verticalPosition = _cardVerticalPosition;
        float widthRatio = _cardWidthRatio;
        const Engine::Screen& screen = GetEngine().GetScreen();
        if (isPopup && (screen.width <= 0 || screen.height <= 0)) {
            // The ratios below divide by width and height, so a screen without a size must not
            // reach them.
            Engine::Log::Warning(std::string(LOG_PREFIX) + "Screen size " + std::to_string(screen.width) + "x"
                                 + std::to_string(screen.height) + " cannot size a popup - using the card geometry");
        } else if (isPopup) {
            int smaller = std::min(screen.width, screen.height);
            // Example for 1080x1920: the smaller side is 1080, half of it is 540, capped to 500.
            // The height ratio is 500/1920 = 0.26 and the width ratio 500/1080 = 0.46, which makes
            // a square. A smaller side of 700 gives 350, raised to 400; one of 500 gives 375 and
            // stays.
            float size = smaller > 600 ? 0.5f * static_cast<float>(smaller) : 0.75f * static_cast<float>(smaller);
            float lowerBound = smaller > 600 ? 400.0f : 300.0f;
            if (size < lowerBound) size = lowerBound;
            else if (size > 500.0f) size = 500.0f;
            heightRatio = size / static_cast<float>(screen.height);
            // The position is that of the lower edge, so half the height is added to the middle:
            // 0.5 + 0.13 = 0.63 in the 1920 example, and the popup spans 0.37 to 0.63.
            verticalPosition = 0.5f + heightRatio * 0.5f;
            widthRatio = size / static_cast<float>(screen.width);
        }
        // Remembers which of the two calls is under way, so that the shared catch logs the right
        // name. If the geometry call fails, openURL is not tried.
        const char* call = "setCardConfiguration";
        try {
            // Sent with each open, since a ratio set before binding was only stored and a popup
            // may have left its own geometry in the plugin.
            SendCardConfiguration(heightRatio, verticalPosition, widthRatio);
            call = "openURL";
            Engine::Call(androidPluginInstance, "openURL", url);
        } catch (...) {
            // The card could not show it: the browser still can, so the player is not left without
            // the page; and the switch the popup turned off is turned on again below either way.
            LogPluginCallFailure(call);
            OpenInBrowser(url);
        }
    } else {
        OpenInBrowser(url);
    }

    // When binding failed, this write is held again, so the switch is still on for the next
    // attempt.
    if (restoreForce) SetForceWebBasedCheckout(true);
}

void TovraPayCard::InitializeAndroidPlugin()
{
    // The test is on the class, not on the object: once the class is bound, later calls return
    // here even if getInstance failed.
    if (androidPlugin) return;
    try {
        androidPlugin = GetEngine().GetJavaBridge().Bind(PLUGIN_CLASS);
        auto instance = Engine::CallStatic<std::shared_ptr<Engine::JavaObject>>(androidPlugin, "getInstance");
        // Throwing sends a null singleton through the same log and return as a Java failure. The
        // member is assigned only after this test, so the other methods need no more than a null
        // check on it.
        if (!instance) throw Engine::JavaException("java.lang.NullPointerException: getInstance returned null");
        androidPluginInstance = std::move(instance);
    } catch (...) {
        Engine::Log::Error(std::string(LOG_PREFIX)
                           + "Failed to initialize Android plugin: " + Engine::DescribeError(std::current_exception()));
        return;
    }
    if (heldForceWebBasedCheckout) {
        bool held = *heldForceWebBasedCheckout;
        // Must be emptied: OpenURLWithFlagsmithConfig also reads the held value, and a leftover
        // "on" would make each later popup switch the browser view on after it opens.
        heldForceWebBasedCheckout.reset();
        SetForceWebBasedCheckout(held);
    }
}

void TovraPayCard::OpenInBrowser(const std::string& url)
{
    // Nothing may escape from here, because the caller still has to restore the force switch
    // afterwards.
    try {
        GetEngine().OpenUrl(url);
    } catch (...) {
        Engine::Log::Error(std::string(LOG_PREFIX)
                           + "Could not open the page in the browser: " + Engine::DescribeError(std::current_exception()));
    }
}

void TovraPayCard::ResetPresentationState()
{
    if (!androidPluginInstance) return;
    try {
        Engine::Call(androidPluginInstance, "resetPresentationState");
    } catch (...) {
        LogPluginCallFailure("resetPresentationState");
    }
}

bool TovraPayCard::IsCurrentlyPresented() const
{
    if (!androidPluginInstance) return false;
    try {
        return Engine::Call<bool>(androidPluginInstance, "isCurrentlyPresented");
    } catch (...) {
        LogPluginCallFailure("isCurrentlyPresented");
        return false;
    }
}

// False can mean off, unbound or a failed call. A held write does not show here, which is why the
// popup code checks the held value as well.
bool TovraPayCard::ForceWebBasedCheckout() const
{
    if (!androidPluginInstance) return false;
    try {
        return Engine::Call<bool>(androidPluginInstance, "getForceSafariViewController");
    } catch (...) {
        LogPluginCallFailure("getForceSafariViewController");
        return false;
    }
}

void TovraPayCard::SetForceWebBasedCheckout(bool value)
{
    if (!androidPluginInstance) {
        heldForceWebBasedCheckout = value;
        return;
    }
    try {
        Engine::Call(androidPluginInstance, "setForceSafariViewController", value);
    } catch (...) {
        // A write that fails on a bound plugin is logged and dropped; it is not held for later.
        LogPluginCallFailure("setForceSafariViewController");
    }
}

void TovraPayCard::SetRatio(float& field, float value, const char* property)
{
    // NaN has to be caught before the clamp, since std::clamp compares and would let it through.
    // Infinities do clamp, to 0 or 1.
    if (std::isnan(value)) {
        Engine::Log::Warning(std::string(LOG_PREFIX) + property + " must be a number from 0 to 1 - keeping " + std::to_string(field));
        return;
    }
    // For example, 1.7 is stored as 1.0 and -0.2 as 0.0, with no warning.
    field = std::clamp(value, 0.0f, 1.0f);
    ApplyCardConfiguration();
}

void TovraPayCard::SetCardHeightRatio(float value) { SetRatio(_cardHeightRatio, value, "CardHeightRatio"); }
void TovraPayCard::SetCardVerticalPosition(float value) { SetRatio(_cardVerticalPosition, value, "CardVerticalPosition"); }
void TovraPayCard::SetCardWidthRatio(float value) { SetRatio(_cardWidthRatio, value, "CardWidthRatio"); }

void TovraPayCard::ApplyCardConfiguration()
{
    if (!androidPluginInstance) return;
    try {
        SendCardConfiguration(_cardHeightRatio, _cardVerticalPosition, _cardWidthRatio);
    } catch (...) {
        LogPluginCallFailure("setCardConfiguration");
    }
}

// Needs a bound plugin object and lets exceptions through: ApplyCardConfiguration logs them, while
// an open falls back to the browser.
void TovraPayCard::SendCardConfiguration(float heightRatio, float verticalPosition, float widthRatio)
{
    Engine::Call(androidPluginInstance, "setCardConfiguration", heightRatio, verticalPosition, widthRatio);
}

Engine::Routine TovraPayCard::FetchFlagsmithConfiguration()
{
    Engine::HttpCall call(GetEngine().GetHttp(), [this] {
        const Engine::DeviceInfo& device = GetEngine().GetDevice();
        FlagsmithIdentityRequest identity;
        identity.identifier = device.deviceUniqueIdentifier;
        // Flagsmith can match segments on traits, so a flag can be on for a single app, device
        // model or system version.
        identity.traits
            = {{"bundle_id", device.applicationIdentifier}, {"device_model", device.deviceModel}, {"os_version", device.operatingSystem}};
        return Engine::HttpCallParts{.method = Engine::HttpMethod::Post,
                                     .url = FLAGSMITH_API_URL,
                                     .headers = {{"Content-Type", "application/json"}, {"X-Environment-Key", FLAGSMITH_API_KEY}},
                                     .body = Engine::Json::Serialize(identity),
                                     .timeoutSeconds = FLAGSMITH_TIMEOUT_SECONDS};
    });
    // A request that was sent but failed, by timeout or error status, takes neither branch below
    // and leaves the defaults without a log line.
    const Engine::HttpReply& reply = co_await call;
    if (!reply.sent) {
        // Not a network failure but a set-up one (no host setting, a bad identity): say so once.
        Engine::Log::Warning(std::string(LOG_PREFIX) + "Could not send the Flagsmith request - using defaults: " + reply.error);
    } else if (reply.Succeeded()) {
        try {
            auto response = Engine::Json::Deserialize<FlagsmithIdentityResponse>(reply.body);
            ApplyFlagsmithConfiguration(&response);
        } catch (const std::exception&) {
            Engine::Log::Warning(std::string(LOG_PREFIX) + "Failed to parse Flagsmith response - using defaults");
        }
    }
    // Set after the flags are applied, so an open that sees it true also sees the switch they
    // wrote.
    _flagsmithConfigLoaded = true;
}

void TovraPayCard::ApplyFlagsmithConfiguration(const FlagsmithIdentityResponse* response)
{
    if (!response || !response->flags) return;
    for (const FlagsmithFlag& flag : *response->flags) {
        // The Safari flag has no effect on the Android card, even when enabled.
        if (flag.feature.name == FLAG_FORCE_SAFARI_VIEW && flag.enabled) continue;
        if (flag.feature.name == FLAG_FORCE_CHROME_CUSTOM_TAB && flag.enabled) {
            // Kept apart from the switch, because later writes to the switch would otherwise erase
            // what the remote flags asked for. A disabled or absent flag writes nothing, so it
            // does not turn the switch off.
            remoteForcesWebBasedCheckout = true;
            SetForceWebBasedCheckout(true);
        }
    }
}

} // namespace TovraPopup
