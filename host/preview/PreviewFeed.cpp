#include "preview/PreviewFeed.h"

#include "platform/PayCardPlugin.h"
#include "platform/PreviewBrowser.h"
#include "platform/ScreenRotation.h"
#include "preview/NetworkLog.h"
#include "preview/PreviewServer.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/gui/Gui.h>
#include <tovra/engine/particles/ParticleSnapshot.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/UiChange.h>
#include <tovra/engine/ui/UiSystem.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>

namespace Tovra::Host {

using namespace Tovra::Engine;

namespace {

std::string Text(const nlohmann::json& json) { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Style sheet paths in a layout are relative to the layout file's folder.
std::vector<std::filesystem::path> StyleSheetFiles(const Tovra::Engine::Engine& engine)
{
    std::vector<std::filesystem::path> files;
    for (auto* document : engine.FindObjectsOfType<ScreenDocument>()) {
        if (document->LoadedPath().empty()) continue;
        auto folder = std::filesystem::path(document->LoadedPath()).parent_path();
        for (auto& sheet : document->StyleSheets()) files.push_back(folder / sheet);
    }
    return files;
}

nlohmann::json CardJson(const PayCardPlugin* plugin)
{
    if (!plugin) return nullptr;
    auto card = plugin->Card();
    if (!card.presented) return nullptr;
    return {{"url", card.url},
            {"heightRatio", card.geometry.heightRatio},
            {"verticalPosition", card.geometry.verticalPosition},
            {"widthRatio", card.geometry.widthRatio},
            {"force", card.forceSwitch},
            {"presented", card.presented}};
}

nlohmann::json BrowserJson(const PreviewBrowser* browser)
{
    if (!browser) return nullptr;
    auto url = browser->Current();
    if (!url) return nullptr;
    return {{"url", *url}, {"frame", browser->Frame().value_or(*url)}};
}

} // namespace

PreviewFeed::PreviewFeed(Tovra::Engine::Engine& engine, PreviewServer& server, const PayCardPlugin* card, const PreviewBrowser* browser,
                         NetworkLog* network)
    : engine(engine)
    , server(server)
    , card(card)
    , browser(browser)
    , network(network)
{
    hook = engine.AddFrameHook(FrameHook::FrameEnd, [this] { OnFrameEnd(); });
}

PreviewFeed::~PreviewFeed() { engine.RemoveFrameHook(hook); }

void PreviewFeed::OnFrameEnd()
{
    // A phone on its side turns upright once the app locks to portrait.
    ScreenRotation::KeepAllowed(engine.GetScreen());
    auto journal = engine.GetUi().TakeJournal();
    auto guiText = Text(engine.GetGui().DrawListJson()["commands"]);
    auto particlesText = Text(ParticleSnapshot::ToJson(engine)["systems"]);
    auto cardText = Text(CardJson(card));
    auto browserText = Text(BrowserJson(browser));
    auto& broadcast = server.Broadcast();

    // Written as text around the parts already in text: a frame of an animation changes
    // hundreds of elements, and a JSON tree of them costs more than the frame itself.
    auto message = [&](const std::vector<UiChange>& ui) {
        std::string text = "{\"frame\":" + std::to_string(engine.Time().frameCount);
        text += ",\"screen\":[" + std::to_string(engine.GetScreen().width) + "," + std::to_string(engine.GetScreen().height) + "]";
        text += ",\"uiScale\":" + Text(engine.GetScreen().uiScale);
        text += ",\"ui\":";
        UiChange::AppendJsonText(text, ui);
        text += ",\"gui\":" + guiText;
        text += ",\"particles\":" + particlesText;
        return text;
    };
    auto add = [](std::string& text, std::string_view key, const std::string& json) {
        text += ",\"";
        text += key;
        text += "\":";
        text += json;
    };

    std::pair<int, int> screenSize{engine.GetScreen().width, engine.GetScreen().height};
    bool screenChanged = screenSize != lastScreen;
    lastScreen = screenSize;
    bool cardChanged = cardText != lastCard;
    bool browserChanged = browserText != lastBrowser;
    auto traffic = network ? network->TakeNew() : nlohmann::json::array();
    if (!journal.empty() || guiText != lastGui || particlesText != lastParticles || cardChanged || browserChanged || screenChanged
        || !traffic.empty()) {
        auto text = message(journal);
        if (!traffic.empty()) add(text, "net", Text(traffic));
        if (cardChanged) add(text, "card", cardText);
        if (browserChanged) add(text, "browser", browserText);
        // A root added with no parent is a new screen tree: its sheets may differ.
        for (auto& change : journal)
            if (change.op == UiChangeOp::Add && change.element.value("parent", std::uint64_t{1}) == 0) {
                add(text, "styleSheets", Text(server.ServeStyleSheets(StyleSheetFiles(engine))));
                break;
            }
        text += '}';
        broadcast.Publish(std::move(text));
        // Copies: a snapshot below is written from the same texts.
        lastGui = guiText;
        lastParticles = particlesText;
        lastCard = cardText;
        lastBrowser = browserText;
        ++published;
    }
    if (broadcast.SnapshotWanted()) {
        auto text = message(engine.GetUi().SnapshotAll());
        add(text, "snapshot", "true");
        add(text, "card", cardText);
        add(text, "browser", browserText);
        if (network) add(text, "net", Text(network->All()));
        add(text, "styleSheets", Text(server.ServeStyleSheets(StyleSheetFiles(engine))));
        text += '}';
        broadcast.PublishSnapshot(std::move(text));
    }
}

} // namespace Tovra::Host
