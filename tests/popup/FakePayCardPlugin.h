#pragma once

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/platform/NativeJavaClass.h>
#include <tovra/engine/platform/NativeJavaObject.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovra::Testing {

/// The card geometry the plugin was last sent.
struct CardGeometry {
    float heightRatio = 0.0f;
    float verticalPosition = 0.0f;
    float widthRatio = 0.0f;
};

/// One page the plugin was asked to show, with what it knew at that moment.
struct PluginOpen {
    std::string url;
    CardGeometry geometry;
    bool forceSwitch = false;
};

/// A headless stand-in for the Android card plugin: a native class registered under the plugin's
/// class name whose singleton keeps what a real card would (geometry, presented state, the force
/// switch, the pages opened) and reports back the way the plugin does, by messages to the
/// "TovraPayCard" object. Register() puts it on an engine's bridge; the state is shared with the
/// class it registers, so it stays readable for the test that holds it.
class FakePayCardPlugin {
public:
    FakePayCardPlugin();

    /// Registers the class on the engine's bridge under "com.tovra.popup.TovraPayCardPlugin".
    void Register(Engine::Engine& engine);

    /// What the plugin saw, for the test to check.
    struct State {
        CardGeometry geometry;
        std::vector<CardGeometry> configurations; ///< every setCardConfiguration, in order
        std::vector<PluginOpen> opens;
        std::vector<bool> forceWrites; ///< every setForceSafariViewController, in order
        bool forceSwitch = false;
        bool presented = false;
        int resets = 0;
        int getInstanceCalls = 0;
    };
    State& Seen() { return *state; }

    /// The reports a shown page sends, delivered to the card on the engine's next frame.
    void ReportSuccess(Engine::Engine& engine) const;
    void ReportFailure(Engine::Engine& engine) const;
    void ReportDismissed(Engine::Engine& engine) const;
    void ReportOptin(Engine::Engine& engine, const std::string& optinType) const;

private:
    std::shared_ptr<State> state;
    std::shared_ptr<Engine::NativeJavaClass> javaClass;
    std::shared_ptr<Engine::NativeJavaObject> instance;
};

} // namespace Tovra::Testing
