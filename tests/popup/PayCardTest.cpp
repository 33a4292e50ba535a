/*
 * Exercises the card's public calls against a recording plugin, a broken one and none at all. An
 * open binds the plugin if it is not bound yet, sends geometry and switch, and then shows the
 * page; when any of this fails the page goes to the browser instead. Setters called before the
 * first open are therefore stored and reach the plugin later. Opens take effect at once after the
 * fetch, while queued plugin reports need frames to arrive. ReadyCard() comes before the opens so
 * that none is left waiting for the flags.
 */
#include "popup/PayCardFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/JavaException.h>
#include <tovra/engine/platform/NativeJavaClass.h>
#include <tovra/engine/platform/NativeJavaObject.h>
#include <tovra/engine/platform/Screen.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Tovra::Engine::LogCapture;
using Tovra::Engine::LogLevel;
using Tovra::Host::CardReport;
using Tovra::Testing::PayCardFixture;
using TovraPopup::TovraPayCard;

namespace {

class PayCard : public PayCardFixture {};

struct SchemeCase {
    const char* given;
    const char* opened;
};

TEST_F(PayCard, PutsHttpsInFrontOfAUrlWithoutSchemeAndKeepsOneThatHasIt)
{
    auto& card = ReadyCard();
    // Beginning with "http" is not enough to count as having a scheme: "httpshop.example/c" still
    // gets the prefix.
    const SchemeCase cases[] = {
        {"shop.example/item?id=1", "https://shop.example/item?id=1"},
        {"http://shop.example/a", "http://shop.example/a"},
        {"https://shop.example/b", "https://shop.example/b"},
        {"httpshop.example/c", "https://httpshop.example/c"},
        // Schemes ignore case: these are web addresses as they stand.
        {"HTTPS://shop.example/d", "HTTPS://shop.example/d"},
        {"Http://shop.example/e", "Http://shop.example/e"},
    };
    for (const auto& c : cases) card.OpenURL(c.given);
    ASSERT_EQ(plugin.Calls().opens.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(plugin.Calls().opens[i].url, cases[i].opened);
}

TEST_F(PayCard, AnEmptyUrlOpensNothingAndLogsNothing)
{
    auto& card = ReadyCard();
    LogCapture log;
    card.OpenURL("");
    card.OpenPopup("");
    Step();
    EXPECT_TRUE(plugin.Calls().opens.empty());
    EXPECT_TRUE(browser().Urls().empty());
    EXPECT_TRUE(log.Lines().empty());
    // The empty address is turned away before the card even tries to bind the plugin.
    EXPECT_EQ(plugin.Calls().getInstanceCalls, 0);
}

TEST_F(PayCard, EachOpenReplacesTheThreeListenersAndKeepsTheOptinListeners)
{
    auto& card = ReadyCard();
    std::vector<std::string> heard;
    card.OnOptinResponse.Subscribe([&](const std::string& type) { heard.push_back("optin:" + type); });
    card.OpenURL(
        "shop.example/1", [&] { heard.push_back("first-dismiss"); }, [&] { heard.push_back("first-success"); },
        [&] { heard.push_back("first-failure"); });
    card.OpenURL(
        "shop.example/2", [&] { heard.push_back("second-dismiss"); }, [&] { heard.push_back("second-success"); },
        [&] { heard.push_back("second-failure"); });

    // Both opens have happened by now, so the reports find just the second call's listeners. They
    // are delivered in the order they were queued.
    plugin.Queue(CardReport::PaymentSuccess);
    plugin.Queue(CardReport::PaymentFailure);
    plugin.Queue(CardReport::Optin, "TOVRA_PAY");
    plugin.Queue(CardReport::Dismissed);
    Step(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"second-success", "second-failure", "optin:TOVRA_PAY", "second-dismiss"}));

    // An open without callbacks still replaces the three listeners, leaving them empty, so the
    // reports below must reach nobody.
    card.OpenURL("shop.example/3");
    EXPECT_FALSE(card.OnPaymentSuccess.HasListeners());
    EXPECT_FALSE(card.OnPaymentFailure.HasListeners());
    EXPECT_FALSE(card.OnSafariViewDismissed.HasListeners());
    EXPECT_TRUE(card.OnOptinResponse.HasListeners());
    heard.clear();
    plugin.Queue(CardReport::PaymentSuccess);
    plugin.Queue(CardReport::Dismissed);
    Step(2);
    EXPECT_TRUE(heard.empty());
}

TEST_F(PayCard, PresentedStateAndResetGoThroughTheBoundPlugin)
{
    auto& card = ReadyCard();
    card.ResetPresentationState();
    EXPECT_FALSE(card.IsCurrentlyPresented());
    EXPECT_EQ(plugin.Calls().resets, 0) << "nothing is bound before the first open";

    card.OpenURL("shop.example/item");
    // The state is read from the plugin, which counts as presenting as soon as it is asked to open
    // a page.
    EXPECT_TRUE(card.IsCurrentlyPresented());
    card.ResetPresentationState();
    EXPECT_EQ(plugin.Calls().resets, 1);
    EXPECT_FALSE(card.IsCurrentlyPresented());
    EXPECT_EQ(plugin.Calls().getInstanceCalls, 1) << "bound once, not on every open";
}

TEST_F(PayCard, GeometryWritesAreClampedAndSentToABoundPlugin)
{
    auto& card = ReadyCard();
    card.SetCardHeightRatio(0.3f);
    EXPECT_TRUE(plugin.Calls().configurations.empty()) << "unbound: stored only";
    card.OpenURL("shop.example/item");
    ASSERT_EQ(plugin.Calls().opens.size(), 1u);
    EXPECT_FLOAT_EQ(plugin.Calls().opens[0].geometry.heightRatio, 0.3f);

    // Values are clamped to the range 0 to 1, so 1.7 is stored and sent as 1.0.
    card.SetCardHeightRatio(1.7f);
    EXPECT_FLOAT_EQ(card.CardHeightRatio(), 1.0f);
    // One configuration came from the open and one from this setter. Each carries all three
    // ratios, so the two that were not touched are sent along with their defaults of 1.0.
    ASSERT_EQ(plugin.Calls().configurations.size(), 2u);
    EXPECT_FLOAT_EQ(plugin.Card().geometry.heightRatio, 1.0f);
    EXPECT_FLOAT_EQ(plugin.Card().geometry.verticalPosition, 1.0f);
    EXPECT_FLOAT_EQ(plugin.Card().geometry.widthRatio, 1.0f);

    // Clamped at the lower end: -0.4 becomes 0.
    card.SetCardVerticalPosition(-0.4f);
    card.SetCardWidthRatio(0.8f);
    EXPECT_FLOAT_EQ(card.CardVerticalPosition(), 0.0f);
    EXPECT_FLOAT_EQ(plugin.Card().geometry.verticalPosition, 0.0f);
    EXPECT_FLOAT_EQ(plugin.Card().geometry.widthRatio, 0.8f);

    LogCapture log;
    // NaN has no place in the range, so the write is refused with one warning and the earlier 0.8
    // stays.
    card.SetCardWidthRatio(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(card.CardWidthRatio(), 0.8f);
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
}

// A screen size in pixels and the ratios the popup should send for it.
struct PopupCase {
    int width;
    int height;
    float heightRatio;
    float verticalPosition;
    float widthRatio;
};

TEST_F(PayCard, PopupIsASquareSizedFromTheSmallerScreenSide)
{
    auto& card = ReadyCard();
    // The square's side is a share of the smaller screen side. The rows fit three quarters with a
    // floor of 300 for the narrow screens (480 gives 360, 320 gives 240 and so 300) and half, kept
    // within 400 to 500, for the wider ones. Dividing by height and width gives the two size
    // ratios, and the vertical position is 0.5 plus half the height ratio: on 480x800, 360/800 is
    // 0.45 and 0.5 + 0.225 is 0.725.
    const PopupCase cases[] = {
        {1080, 2400, 500.0f / 2400.0f, 0.5f + 250.0f / 2400.0f, 500.0f / 1080.0f}, // 540 capped to 500
        {480, 800, 0.45f, 0.725f, 0.75f},                                          // 360
        {320, 480, 0.625f, 0.8125f, 0.9375f},                                      // 240 raised to 300
        {2400, 1000, 0.5f, 0.75f, 500.0f / 2400.0f},                               // 500 exactly, landscape
        {700, 1400, 400.0f / 1400.0f, 0.5f + 200.0f / 1400.0f, 400.0f / 700.0f},   // 350 raised to 400
    };
    for (const auto& c : cases) {
        // The screen changes under the same card, so the size has to be worked out anew on each
        // popup.
        engine().GetScreen().width = c.width;
        engine().GetScreen().height = c.height;
        card.OpenPopup("shop.example/popup");
        auto geometry = plugin.Calls().opens.back().geometry;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_NEAR(geometry.heightRatio, c.heightRatio, 1e-5);
        EXPECT_NEAR(geometry.verticalPosition, c.verticalPosition, 1e-5);
        EXPECT_NEAR(geometry.widthRatio, c.widthRatio, 1e-5);
    }
    // The first row again as plain decimals, as a check on the fractions in the table: 500/2400 is
    // about 0.2083 and 500/1080 about 0.4630.
    EXPECT_NEAR(plugin.Calls().opens[0].geometry.heightRatio, 0.2083f, 1e-4);
    EXPECT_NEAR(plugin.Calls().opens[0].geometry.verticalPosition, 0.6042f, 1e-4);
    EXPECT_NEAR(plugin.Calls().opens[0].geometry.widthRatio, 0.4630f, 1e-4);

    // The popup's ratios apply to its own open alone; this page gets the card's defaults again.
    card.OpenURL("shop.example/card");
    auto geometry = plugin.Calls().opens.back().geometry;
    EXPECT_FLOAT_EQ(geometry.heightRatio, 0.6f);
    EXPECT_FLOAT_EQ(geometry.verticalPosition, 1.0f);
    EXPECT_FLOAT_EQ(geometry.widthRatio, 1.0f);
    EXPECT_FLOAT_EQ(card.CardHeightRatio(), 0.6f) << "the popup never changes the card's own geometry";
}

TEST_F(PayCard, PopupOpensWithTheForceSwitchOffAndRestoresIt)
{
    auto& card = ReadyCard();
    // Binds the plugin first, so the write below goes straight to it instead of being held.
    card.OpenURL("shop.example/bind");
    card.SetForceWebBasedCheckout(true);
    card.OpenPopup("shop.example/popup");
    ASSERT_EQ(plugin.Calls().opens.size(), 2u);
    // The recorded open shows the switch as it was when the page was shown; the next check reads
    // it after the popup call has put it back.
    EXPECT_FALSE(plugin.Calls().opens[1].forceSwitch);
    EXPECT_TRUE(card.ForceWebBasedCheckout());

    card.OpenURL("shop.example/card");
    EXPECT_TRUE(plugin.Calls().opens[2].forceSwitch) << "the card itself keeps the switch";
}

TEST_F(PayCard, ForceWriteBeforeBindingIsHeldAndReachesThePluginBeforeThePage)
{
    auto& card = ReadyCard();
    // Two writes before binding, with the second replacing the first, so the plugin later sees a
    // single true.
    card.SetForceWebBasedCheckout(false);
    card.SetForceWebBasedCheckout(true);
    EXPECT_FALSE(card.ForceWebBasedCheckout()) << "reads false until bound";
    EXPECT_TRUE(plugin.Calls().forceWrites.empty());

    card.OpenURL("shop.example/item");
    EXPECT_EQ(plugin.Calls().forceWrites, std::vector<bool>{true}) << "only the last write is delivered";
    ASSERT_EQ(plugin.Calls().opens.size(), 1u);
    // The switch was already on when the page opened, so the held write was delivered ahead of
    // openURL.
    EXPECT_TRUE(plugin.Calls().opens[0].forceSwitch);
    EXPECT_TRUE(card.ForceWebBasedCheckout());
}

TEST_F(PayCard, HeldForceWriteStillLetsAFirstPopupOpenWithTheSwitchOff)
{
    auto& card = ReadyCard();
    // Two rules meet in one call: binding delivers the held true, then the popup must turn the
    // switch off for its own page and restore it afterwards.
    card.SetForceWebBasedCheckout(true);
    card.OpenPopup("shop.example/popup");
    ASSERT_EQ(plugin.Calls().opens.size(), 1u);
    EXPECT_FALSE(plugin.Calls().opens[0].forceSwitch);
    EXPECT_TRUE(card.ForceWebBasedCheckout());
}

TEST_F(PayCard, WithoutThePluginEveryOpenGoesToTheBrowserAndLogsTheFailure)
{
    // Removes the class the fixture registered, so looking it up ends in a ClassNotFoundException.
    engine().GetJavaBridge().UnregisterClass(TovraPayCard::PLUGIN_CLASS);
    auto& card = ReadyCard();
    LogCapture log;
    card.SetForceWebBasedCheckout(true);
    card.OpenURL(
        "shop.example/one", [] {}, [] {}, [] {});
    card.OpenPopup("https://shop.example/two");
    // The browser gets the completed address too: the first one was given without a scheme.
    EXPECT_EQ(browser().Urls(), (std::vector<std::string>{"https://shop.example/one", "https://shop.example/two"}));
    const std::string line
        = "TovraPayCard: Failed to initialize Android plugin: java.lang.ClassNotFoundException: com.tovra.popup.TovraPayCardPlugin";
    // One line for each of the two opens, since a class that was not found is looked up again on
    // the next open.
    EXPECT_EQ(log.Lines(LogLevel::Error), (std::vector<std::string>{line, line}));
    EXPECT_FALSE(card.ForceWebBasedCheckout());
    EXPECT_FALSE(card.IsCurrentlyPresented());
    // Without a bound plugin these calls do nothing, and they do not try to bind either, so the
    // error count stays at two.
    card.ResetPresentationState();
    card.ApplyCardConfiguration();
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 2u);

    plugin.Register();
    card.OpenURL("shop.example/three");
    ASSERT_EQ(plugin.Calls().opens.size(), 1u) << "a class that appears later is bound on the next open";
    // Still the two earlier pages: the third went to the plugin alone.
    EXPECT_EQ(browser().Urls().size(), 2u);
}

TEST_F(PayCard, APluginCallThatFailsNamesItselfAndThePageStillOpensWithTheSwitchRestored)
{
    // A plugin that binds but cannot show pages: setCardConfiguration throws a Java exception,
    // openURL something else; the force switch works.
    auto force = std::make_shared<bool>(false);
    auto instance = std::make_shared<Tovra::Engine::NativeJavaObject>(TovraPayCard::PLUGIN_CLASS);
    instance->Define("setCardConfiguration",
                     [](float, float, float) { throw Tovra::Engine::JavaException("java.lang.IllegalStateException: no activity"); });
    instance->Define("getForceSafariViewController", [force]() { return *force; });
    instance->Define("setForceSafariViewController", [force](bool value) { *force = value; });
    auto broken = std::make_shared<Tovra::Engine::NativeJavaClass>(TovraPayCard::PLUGIN_CLASS);
    broken->DefineStatic("getInstance", [instance]() -> std::shared_ptr<Tovra::Engine::JavaObject> { return instance; });
    // Takes the place of the fixture's plugin under the same class name, so it must happen before
    // the first open binds one.
    engine().GetJavaBridge().RegisterClass(TovraPayCard::PLUGIN_CLASS, broken);

    auto& card = ReadyCard();
    LogCapture log;
    card.SetForceWebBasedCheckout(true);
    card.OpenPopup("https://shop.example/one");
    EXPECT_EQ(browser().Urls(), (std::vector<std::string>{"https://shop.example/one"}));
    auto errors = log.Lines(LogLevel::Error);
    // A single error although openURL is not defined either: the open gives up at the first
    // failing call and goes to the browser.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "TovraPayCard: Android plugin call 'setCardConfiguration' failed: java.lang.IllegalStateException: no activity");
    EXPECT_TRUE(card.ForceWebBasedCheckout()) << "the popup's switch-off is undone although the card failed";

    // The card is already bound to this instance, so redefining its methods changes what the next
    // open meets. Configuration now works and the failure moves on to openURL.
    instance->Define("setCardConfiguration", [](float, float, float) {});
    instance->Define("openURL", [](std::string) { throw std::runtime_error("the view went away"); });
    card.OpenPopup("https://shop.example/two");
    EXPECT_EQ(browser().Urls().back(), "https://shop.example/two");
    EXPECT_TRUE(log.Contains("TovraPayCard: Android plugin call 'openURL' failed: the view went away"));
    EXPECT_TRUE(card.ForceWebBasedCheckout());
}

// Not every failure of a plugin is a Java exception: a stand-in may throw anything, a result may
// be of the wrong type. Each is the card's failure, logged under its prefix, and the page still
// reaches the player.
TEST_F(PayCard, APluginFailureOfAnyKindIsLoggedAsTheCardsAndTheBrowserStillShowsThePage)
{
    // Neither setCardConfiguration nor openURL is defined, so even with a working getInstance this
    // plugin cannot show a page.
    auto instance = std::make_shared<Tovra::Engine::NativeJavaObject>(TovraPayCard::PLUGIN_CLASS);
    instance->Define("isCurrentlyPresented", []() -> bool { throw std::logic_error("presentation state lost"); });
    // A string where the card expects a bool, so the failure lies in the result's type and not in
    // the call.
    instance->Define("getForceSafariViewController", []() { return std::string("yes"); });
    // Shared with the lambda, so the test can end the failure after the class has been registered.
    auto throws = std::make_shared<bool>(true);
    auto flaky = std::make_shared<Tovra::Engine::NativeJavaClass>(TovraPayCard::PLUGIN_CLASS);
    flaky->DefineStatic("getInstance", [instance, throws]() -> std::shared_ptr<Tovra::Engine::JavaObject> {
        if (*throws) throw std::runtime_error("plugin runtime not ready");
        return instance;
    });
    engine().GetJavaBridge().RegisterClass(TovraPayCard::PLUGIN_CLASS, flaky);

    auto& card = ReadyCard();
    LogCapture log;
    card.OpenURL("shop.example/one");
    EXPECT_EQ(browser().Urls(), (std::vector<std::string>{"https://shop.example/one"}));
    EXPECT_EQ(log.Lines(LogLevel::Error),
              (std::vector<std::string>{"TovraPayCard: Failed to initialize Android plugin: plugin runtime not ready"}));

    // The class stayed bound, so binding is not tried again; the instance now comes from a
    // fresh card, whose getters fail in two other ways.
    *throws = false;
    // The next ReadyCard() creates a new card, which binds from the start and this time gets the
    // instance.
    engine().Destroy(card.GetGameObject());
    auto& fresh = ReadyCard();
    fresh.OpenURL("shop.example/two");
    // Starts after the open, so that open's own errors are not among the two counted below.
    LogCapture later;
    // A getter that fails answers false and logs, rather than letting the exception reach the
    // caller.
    EXPECT_FALSE(fresh.IsCurrentlyPresented());
    EXPECT_FALSE(fresh.ForceWebBasedCheckout());
    auto errors = later.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "TovraPayCard: Android plugin call 'isCurrentlyPresented' failed: presentation state lost");
    // Just the start is compared; the reason after the colon is left open.
    EXPECT_TRUE(errors[1].starts_with("TovraPayCard: Android plugin call 'getForceSafariViewController' failed: ")) << errors[1];
    EXPECT_EQ(browser().Urls().back(), "https://shop.example/two") << "no openURL defined: the browser shows it";
}

TEST_F(PayCard, OnlyOneCardLivesAndAReplacementFetchesAgain)
{
    auto& card = ReadyCard();
    EXPECT_EQ(card.GetGameObject().Name(), "TovraPayCard");
    EXPECT_TRUE(card.GetGameObject().KeptAcrossLoads());
    EXPECT_EQ(&TovraPayCard::Instance(), &card);

    // A second card added while one is alive destroys itself and its game object during
    // AddComponent, before any frame runs, and its fetch is not left running.
    auto& copy = engine().CreateGameObject("SceneCard").AddComponent<TovraPayCard>();
    EXPECT_TRUE(copy.IsDestroyed());
    EXPECT_TRUE(copy.GetGameObject().IsDestroyed());
    EXPECT_FALSE(copy.FlagsmithFetchRoutine().IsRunning());
    EXPECT_EQ(&TovraPayCard::Instance(), &card);
    // Gives a stray fetch a frame in which to show itself; the server must still have seen one
    // request.
    Step();
    EXPECT_EQ(server.Requests().size(), 1u);

    // Destroying the card makes room for a new one: Instance() then creates another, and its own
    // fetch is the second request.
    engine().Destroy(card.GetGameObject());
    auto& fresh = ReadyCard();
    EXPECT_NE(&fresh, &card);
    EXPECT_EQ(server.Requests().size(), 2u);
}

} // namespace
