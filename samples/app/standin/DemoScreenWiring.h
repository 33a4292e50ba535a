#pragma once

#include <tovra/engine/scene/Component.h>

#include <string>

namespace Tovra::Samples::StandIn {

/// Gives the demo screen something to do: a click on its demo button (named "demo-button", or
/// the store screen's "store-tab-button") toggles the class "demo-clicked" on that button and
/// writes the click count into the label "demo-status" when the screen has one. The preview's
/// browser test clicks the button and waits for exactly that. Needs a ScreenDocument on the same
/// object; wires itself once the document's tree has the button.
class DemoScreenWiring : public Engine::Component {
public:
    /// The class a click toggles.
    static constexpr const char* CLICKED_CLASS = "demo-clicked";

protected:
    void Update() override;

private:
    bool wired = false;
};

} // namespace Tovra::Samples::StandIn
