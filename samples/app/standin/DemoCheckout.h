#pragma once

#include <tovra/engine/async/Routine.h>
#include <tovra/engine/scene/Component.h>

#include <memory>
#include <string>

namespace Tovra::Engine {
class Label;
}

namespace Tovra::Samples::StandIn {

/// Takes a payment through the card in the demo: the key "P", or a click on the host's own
/// button "demo-checkout-button", creates a checkout link through the SDK against the local
/// backend and opens it with TovraPayCard::OpenURL; the key "W" opens one in the system browser
/// instead (the engine's opener: in the demo, the preview's browser view). The outcome is logged ("[Demo] payment
/// success", "[Demo] payment failure", "[Demo] card closed") and written into the label
/// "demo-card-status", whose class then says it too ("demo-card-paid", "demo-card-declined").
/// Needs a ScreenDocument on the same object: once its tree is there, the button and the label
/// are added at the top of the screen. One checkout at a time; a press while one is being
/// created is ignored.
class DemoCheckout : public Engine::Component {
public:
    static constexpr const char* BUTTON_NAME = "demo-checkout-button";
    static constexpr const char* STATUS_NAME = "demo-card-status";
    static constexpr const char* PAID_CLASS = "demo-card-paid";
    static constexpr const char* DECLINED_CLASS = "demo-card-declined";

    std::string apiKey; ///< the shop API key the backend accepts (never printed)

    /// Creates a checkout link and opens it in the card, or in the system browser (ignored
    /// while one is being created).
    void OpenCheckout(bool inBrowser = false);

protected:
    void Update() override;

private:
    Engine::Routine CreateAndOpen(bool inBrowser);
    void Wire();
    void ShowStatus(const std::string& text, const char* statusClass);

    bool wired = false;
    bool creating = false;
    std::weak_ptr<Engine::Label> status;
};

} // namespace Tovra::Samples::StandIn
