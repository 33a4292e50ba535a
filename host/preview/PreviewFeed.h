#pragma once

#include "platform/PayCardPlugin.h"

#include <tovra/engine/gui/GuiCommand.h>
#include <tovra/engine/ui/UiChange.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Engine {
class Engine;
}

namespace Tovra::Host {

class LogPanel;
class NetworkLog;
class PreviewBrowser;
class PreviewServer;

/// The engine side of the preview, on the main thread: at every frame end it takes the UI change
/// journal, the last GUI draw list and the particle state, and when any of them changed it hands
/// one message to the server's broadcast:
///   {"frame":n,"screen":[w,h],"uiScale":s,"ui":[journal records],"gui":[draw commands],"particles":[systems]}
/// ("screen" in device pixels, which the card uses; the UI's style sheets and the GUI's commands
/// are laid out in logical pixels, s device pixels each)
/// (plus "styleSheets":[urls] when a new screen tree came in). When a viewer waits for a full
/// state it also publishes a snapshot of the same shape with "snapshot":true, its "ui" being the
/// "add" records of every registered tree. With a card plugin, a message also carries
///   "card": {"url","heightRatio","verticalPosition","widthRatio","force","presented"} or null
/// when the card changed (null: no card shown), and with a browser view "browser": {"url",
/// "frame"} (the address shown and the one its frame loads) or null likewise; every snapshot
/// carries both. The instance token is never in any message: viewers are not a second
/// tovra-demo. With a network log, a message also carries "net": [entries]
/// for the exchanges that ended since the last one (a snapshot: every entry kept), and with a
/// log panel "log": [entries] for the lines logged since (a snapshot: every line kept). Engine,
/// server, plugin, browser and both panels must outlive the feed.
class PreviewFeed {
public:
    /// Hooks into the engine's FrameEnd step.
    PreviewFeed(Engine::Engine& engine, PreviewServer& server, const PayCardPlugin* card = nullptr, const PreviewBrowser* browser = nullptr,
                NetworkLog* network = nullptr, LogPanel* log = nullptr);
    /// Removes the hook.
    ~PreviewFeed();
    PreviewFeed(const PreviewFeed&) = delete;
    PreviewFeed& operator=(const PreviewFeed&) = delete;

    /// Frame messages published so far.
    std::uint64_t Published() const { return published; }

private:
    void OnFrameEnd();
    // Each brings its part's text up to date; true when the text changed. A part is written
    // again only when what it is written from changed, so an idle frame allocates nothing.
    bool RefreshGui();
    bool RefreshParticles();
    bool RefreshCard();
    bool RefreshBrowser();

    Engine::Engine& engine;
    PreviewServer& server;
    const PayCardPlugin* card;
    const PreviewBrowser* browser;
    NetworkLog* network;
    LogPanel* log;
    std::uint64_t hook = 0;
    std::vector<Engine::UiChange> journal; // handed back to the journal every frame for its room
    std::vector<Engine::GuiCommand> guiCommands;
    std::string guiText = "[]";
    std::string particlesText = "[]";
    PayCardPlugin::CardState cardState;
    std::string cardText = "null";
    std::optional<std::string> browserUrl;
    std::optional<std::string> browserFrame;
    std::string browserText = "null";
    std::pair<int, int> lastScreen{0, 0};
    double uiScale = 0;
    std::string uiScaleText;
    std::uint64_t published = 0;
};

} // namespace Tovra::Host
