#include "platform/PayCardPlugin.h"

#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/JavaCall.h>
#include <tovra/engine/platform/JavaException.h>
#include <tovra/engine/platform/NativeJavaClass.h>
#include <tovra/engine/scene/Component.h>
#include <tovra/engine/scene/GameObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Host::CardReport;
using Tovra::Host::PayCardPlugin;

namespace {

constexpr const char* PLUGIN_CLASS = "com.tovra.popup.TovraPayCardPlugin";

// Stands where TovraPayCard stands: on the object "TovraPayCard", listening for the plugin's
// four messages, noting which thread delivered each.
struct Heard {
    std::string method;
    std::string argument;
    std::thread::id thread;
    // Compares all three fields, so one equality check also covers the thread.
    bool operator==(const Heard&) const = default;
};

class CardListener : public Component {
public:
    std::vector<Heard> heard;

protected:
    void Awake() override
    {
        for (const char* method :
             {"OnAndroidPaymentSuccess", "OnAndroidPaymentFailure", "OnAndroidDialogDismissed", "OnAndroidOptinResponse"})
            RegisterMessage(method, [this, method](const std::string& argument) {
                heard.push_back({method, argument, std::this_thread::get_id()});
            });
    }
};

class PayCardPluginTest : public Tovra::Testing::EngineFixture {
protected:
    // Each use counts as one getInstance call in the plugin's records, which the first test relies
    // on when it expects 2.
    std::shared_ptr<JavaObject> Instance()
    {
        auto javaClass = engine().GetJavaBridge().Bind(PLUGIN_CLASS);
        return CallStatic<std::shared_ptr<JavaObject>>(javaClass, "getInstance");
    }

    // Its constructor registers the class, so tests can bind it at once. As a member it is created
    // after the fixture's engine and destroyed before it.
    PayCardPlugin plugin{engine()};
};

TEST_F(PayCardPluginTest, AnswersTheCardsCallsAndKeepsWhatItWasTold)
{
    auto card = Instance();
    ASSERT_TRUE(card);
    EXPECT_EQ(Instance(), card) << "one singleton";
    EXPECT_FALSE(Call<bool>(card, "isCurrentlyPresented"));
    EXPECT_FALSE(Call<bool>(card, "getForceSafariViewController"));

    // The size and the switch are set before openURL, because each open records the values in
    // force at that moment.
    Call(card, "setCardConfiguration", 0.45f, 0.725f, 0.75f);
    Call(card, "setForceSafariViewController", true);
    Call(card, "openURL", std::string("https://shop.example/checkout/1"));
    EXPECT_TRUE(Call<bool>(card, "isCurrentlyPresented"));
    EXPECT_TRUE(Call<bool>(card, "getForceSafariViewController"));
    auto state = plugin.Card();
    EXPECT_EQ(state.url, "https://shop.example/checkout/1");
    EXPECT_EQ(state.geometry, (PayCardPlugin::Geometry{0.45f, 0.725f, 0.75f}));
    EXPECT_TRUE(state.forceSwitch);
    EXPECT_TRUE(state.presented);

    Call(card, "resetPresentationState");
    EXPECT_FALSE(Call<bool>(card, "isCurrentlyPresented"));
    auto calls = plugin.Calls();
    EXPECT_EQ(calls.getInstanceCalls, 2);
    EXPECT_EQ(calls.resets, 1);
    EXPECT_EQ(calls.forceWrites, std::vector<bool>{true});
    ASSERT_EQ(calls.opens.size(), 1u);
    EXPECT_TRUE(calls.opens[0].forceSwitch);
    EXPECT_EQ(calls.opens[0].geometry, state.geometry);

    // Calls the card never makes fail as a Java call would, not silently.
    EXPECT_THROW(Call(card, "openURL", 3), JavaException);
    EXPECT_THROW(Call(card, "close"), JavaException);
}

TEST_F(PayCardPluginTest, ReportsFromAnyThreadReachTheCardOnTheMainThreadAsItsMessages)
{
    auto& listener = engine().CreateGameObject("TovraPayCard").AddComponent<CardListener>();
    auto card = Instance();
    Call(card, "openURL", std::string("https://shop.example/checkout/1"));

    struct Case {
        CardReport report;
        const char* value;
        const char* method;
        bool presentedAfter;
    };
    // Dismissed has to come last: it is the one report that ends the presentation, and reports for
    // a closed card are ignored.
    const Case cases[] = {
        {CardReport::Optin, "NATIVE_IAP", "OnAndroidOptinResponse", true},
        {CardReport::PaymentFailure, "chk_1", "OnAndroidPaymentFailure", true},
        {CardReport::PaymentSuccess, "chk_1", "OnAndroidPaymentSuccess", true}, // the page says "you can close this page"
        {CardReport::Dismissed, "", "OnAndroidDialogDismissed", false},
    };
    const auto main = std::this_thread::get_id();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // As the preview server does it: the report crosses to the main thread through the engine.
        std::thread server([&] { engine().Post([&] { EXPECT_TRUE(plugin.Queue(c.report, c.value)); }); });
        // Joined before the step, so the report is surely posted by then. The posted function
        // refers to the loop's c, so it must also run within this same pass, which the steps below
        // see to.
        server.join();
        EXPECT_TRUE(plugin.Card().presented) << "nothing changes before the main thread takes it";
        Step(2);
        ASSERT_FALSE(listener.heard.empty());
        EXPECT_EQ(listener.heard.back(), (Heard{c.method, c.value, main}));
        EXPECT_EQ(plugin.Card().presented, c.presentedAfter);
        EXPECT_EQ(Call<bool>(card, "isCurrentlyPresented"), c.presentedAfter);
    }
    EXPECT_EQ(listener.heard.size(), std::size(cases));

    // Closed now: a second close click or a late report from the page is no callback.
    LogCapture log;
    // Queue still answers true for a closed card: it tells that the report was taken in, not that
    // it will be delivered. Whether a card is shown is decided later, and each of the two reports
    // then leaves one warning.
    EXPECT_TRUE(plugin.Queue(CardReport::Dismissed));
    EXPECT_TRUE(plugin.Queue(CardReport::PaymentSuccess, "chk_1"));
    Step(2);
    EXPECT_EQ(listener.heard.size(), std::size(cases));
    auto warnings = log.Lines(LogLevel::Warning);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "[Preview] card: a report was ignored, no card is shown"), 2);
}

TEST_F(PayCardPluginTest, RefusesAReportValuePastItsLimit)
{
    auto& listener = engine().CreateGameObject("TovraPayCard").AddComponent<CardListener>();
    Call(Instance(), "openURL", std::string("https://shop.example/checkout/1"));
    // One byte over the limit is refused at once, and exactly the limit goes through uncut, so
    // only the second report is heard.
    EXPECT_FALSE(plugin.Queue(CardReport::Optin, std::string(PayCardPlugin::MAX_VALUE_BYTES + 1, 'x')));
    EXPECT_TRUE(plugin.Queue(CardReport::Optin, std::string(PayCardPlugin::MAX_VALUE_BYTES, 'x')));
    Step(2);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].argument, std::string(PayCardPlugin::MAX_VALUE_BYTES, 'x'));
}

TEST_F(PayCardPluginTest, LeavesTheBridgeAsItFoundIt)
{
    auto other = std::make_shared<NativeJavaClass>(PLUGIN_CLASS);
    {
        PayCardPlugin second(engine());
        // Takes the class name over while second is alive. When second is destroyed it must see
        // that the registered class is no longer its own and leave it in place.
        engine().GetJavaBridge().RegisterClass(PLUGIN_CLASS, other);
    }
    EXPECT_EQ(engine().GetJavaBridge().Bind(PLUGIN_CLASS), other) << "a class someone else registered stays";
    // Puts the fixture's own class back under the name. The next plugin then replaces it and
    // removes its own class when it goes, without restoring the earlier one, so the bind below
    // finds nothing and throws.
    plugin.Register();
    {
        PayCardPlugin second(engine());
    }
    EXPECT_THROW(engine().GetJavaBridge().Bind(PLUGIN_CLASS), JavaException) << "its own class goes with it";
}

} // namespace
