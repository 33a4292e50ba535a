// The engine inside a game's own frame loop: the game paces its frames at 60 a second and does
// its own work, then hands the engine one Tick() a frame. The payment card shows a page and
// reports its four events back on the main thread.
//
// On a phone the card is drawn by the Android plugin "com.tovra.popup.TovraPayCardPlugin". This
// desktop build registers a small stand-in for it (Tovra::Desktop's NativeJavaClass) that plays
// the player's part: it picks a payment channel, pays, and closes the card.
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/UnpacedFrameClock.h>
#include <tovra/engine/platform/JavaBridge.h>
#include <tovra/engine/platform/NativeJavaClass.h>
#include <tovra/engine/platform/NativeJavaObject.h>
#include <tovra/popup/TovraPayCard.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace Tovra;
using TovraPopup::TovraPayCard;

namespace {

// The card plugin's stand-in: remembers the page, and the frame loop below reports for it.
struct PluginStandIn {
    std::string page;
    bool presented = false;
};

void RegisterPluginStandIn(Engine::Engine& engine, const std::shared_ptr<PluginStandIn>& plugin)
{
    auto object = std::make_shared<Engine::NativeJavaObject>(TovraPayCard::PLUGIN_CLASS);
    object->Define("setCardConfiguration", [](float, float, float) {});
    object->Define("openURL", [plugin](std::string url) {
        plugin->page = std::move(url);
        plugin->presented = true;
    });
    object->Define("resetPresentationState", [plugin]() { plugin->presented = false; });
    object->Define("isCurrentlyPresented", [plugin]() { return plugin->presented; });
    object->Define("getForceSafariViewController", []() { return false; });
    object->Define("setForceSafariViewController", [](bool) {});
    auto javaClass = std::make_shared<Engine::NativeJavaClass>(TovraPayCard::PLUGIN_CLASS);
    javaClass->DefineStatic("getInstance", [object]() -> std::shared_ptr<Engine::JavaObject> { return object; });
    engine.GetJavaBridge().RegisterClass(TovraPayCard::PLUGIN_CLASS, javaClass);
}

} // namespace

int main()
{
    Engine::EngineOptions options;
    // The game paces its own frames, so the engine's clock only measures the time between them.
    options.frameClock = std::make_unique<Engine::UnpacedFrameClock>();
    Engine::Engine engine(std::move(options));

    auto plugin = std::make_shared<PluginStandIn>();
    RegisterPluginStandIn(engine, plugin);

    TovraPayCard& card = TovraPayCard::Instance();
    bool closed = false;
    card.OnOptinResponse.Subscribe([](const std::string& channel) { std::cout << "channel chosen: " << channel << std::endl; });
    // OpenURL's callbacks become the listeners of the other three events.
    card.OpenURL(
        "https://shop.example.com/checkout/demo",
        [&closed]() {
            std::cout << "card dismissed" << std::endl;
            closed = true;
        },
        []() { std::cout << "payment succeeded" << std::endl; }, []() { std::cout << "payment failed" << std::endl; });

    constexpr auto FRAME = std::chrono::microseconds(16667);
    auto nextFrame = std::chrono::steady_clock::now();
    long gameWork = 0;
    int shownAt = -1;
    for (int frame = 0; !closed && frame < 60 * 30; ++frame) {
        gameWork += frame % 7; // the game's own update: physics, input, drawing

        // What the plugin would report as the player acts on the page, a few frames apart.
        if (plugin->presented && shownAt < 0) {
            shownAt = frame;
            std::cout << "card shows " << plugin->page << std::endl;
        }
        if (shownAt >= 0 && frame == shownAt + 30) engine.SendMessage(TovraPayCard::OBJECT_NAME, "OnAndroidOptinResponse", "TOVRA_PAY");
        if (shownAt >= 0 && frame == shownAt + 60) engine.SendMessage(TovraPayCard::OBJECT_NAME, "OnAndroidPaymentSuccess", "");
        if (shownAt >= 0 && frame == shownAt + 90) {
            plugin->presented = false;
            engine.SendMessage(TovraPayCard::OBJECT_NAME, "OnAndroidDialogDismissed", "");
        }

        engine.Tick(); // the SDK's and the card's work for this frame, on this thread

        nextFrame += FRAME;
        std::this_thread::sleep_until(nextFrame);
    }
    std::cout << (closed ? "done" : "the card never closed") << " after " << engine.Time().frameCount << " frames (game work "
              << gameWork << ")" << std::endl;
    return closed ? 0 : 1;
}
