#pragma once

#include "support/EngineFixture.h"

#include "store/TovraStoreUIController.h"

#include <tovra/engine/core/Settings.h>
#include <tovra/sandbox/Sandbox.h>

#include <string>
#include <utility>
#include <vector>

namespace Tovra::Testing {

// First base, so the sandbox outlives the engine and its client's keep-alive connections.
struct StoreSandbox {
    Sandbox::Sandbox sandbox;
};

/// An engine whose API roots, flags service and channel page are the in-process sandbox, with the
/// main screen loaded on an object "StoreScreen" that also carries the store controller (its key
/// the sandbox's). No card plugin is registered, so pages open in the recording browser and the
/// card's reports are sent to it as the plugin would (Report).
class StoreFixture : public StoreSandbox, public EngineFixture {
protected:
    StoreFixture();

    /// The sandbox settings; `extra` pairs are added.
    Engine::Settings StoreSettings() const;
    /// Restarts the app on the same storage and builds the store again (Start has run).
    void RestartStore();
    /// Builds the screen and the controller; `configure` runs before the controller starts.
    Samples::TovraStoreUIController& CreateStore(const std::function<void(Samples::TovraStoreUIController&)>& configure = {});

    /// Sends the card one of its plugin messages ("OnAndroidPaymentSuccess", ...) and lets it arrive.
    void Report(const std::string& method, const std::string& argument = "");
    /// The buy button of catalogue index i.
    Engine::Button& BuyButton(int index);
    /// Clicks buy-button-(i+1) and pumps until the card was asked to open a page; false if not.
    bool BuyAndWaitForCard(int index);
    /// The messages of the shown popups named `objectName`, oldest first: (title, message).
    std::vector<std::pair<std::string, std::string>> PopupTexts(const std::string& objectName);

    Samples::TovraStoreUIController* store = nullptr;
    std::vector<std::pair<std::string, bool>> completed;
};

} // namespace Tovra::Testing
