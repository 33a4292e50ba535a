#include "preview/PreviewFeed.h"

#include "platform/PayCardPlugin.h"
#include "platform/PreviewBrowser.h"
#include "platform/ScreenRotation.h"
#include "preview/NetworkLog.h"
#include "preview/PreviewServer.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/particles/ParticleSnapshot.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/UiSystem.h>

#include <nlohmann/json.hpp>

#include <filesystem>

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
    return {{"url", *url}};
}

} // namespace

PreviewFeed::PreviewFeed(Tovra::Engine::Engine& engine, PreviewServer& server, const PayCardPlugin* card,
                         const PreviewBrowser* browser, NetworkLog* network)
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
    auto gui = engine.GetGui().DrawListJson();
    auto guiText = Text(gui["commands"]);
    auto particles = ParticleSnapshot::ToJson(engine);
    auto particlesText = Text(particles["systems"]);
    auto cardJson = CardJson(card);
    auto cardText = Text(cardJson);
    auto browserJson = BrowserJson(browser);
    auto browserText = Text(browserJson);
    auto& broadcast = server.Broadcast();

    auto message = [&](const std::vector<UiChange>& ui) {
        auto records = nlohmann::json::array();
        for (auto& change : ui) records.push_back(change.ToJson());
        return nlohmann::json{{"frame", engine.Time().frameCount},
                              {"screen", nlohmann::json::array({engine.GetScreen().width, engine.GetScreen().height})},
                              {"uiScale", engine.GetScreen().uiScale},
                              {"ui", std::move(records)},
                              {"gui", gui["commands"]},
                              {"particles", particles["systems"]}};
    };

    std::pair<int, int> screenSize{engine.GetScreen().width, engine.GetScreen().height};
    bool screenChanged = screenSize != lastScreen;
    lastScreen = screenSize;
    bool cardChanged = cardText != lastCard;
    bool browserChanged = browserText != lastBrowser;
    auto traffic = network ? network->TakeNew() : nlohmann::json::array();
    if (!journal.empty() || guiText != lastGui || particlesText != lastParticles || cardChanged || browserChanged || screenChanged ||
        !traffic.empty()) {
        auto json = message(journal);
        if (!traffic.empty()) json["net"] = std::move(traffic);
        if (cardChanged) json["card"] = cardJson;
        if (browserChanged) json["browser"] = browserJson;
        // A root added with no parent is a new screen tree: its sheets may differ.
        for (auto& change : journal)
            if (change.op == UiChangeOp::Add && change.element.value("parent", std::uint64_t{1}) == 0) {
                json["styleSheets"] = server.ServeStyleSheets(StyleSheetFiles(engine));
                break;
            }
        broadcast.Publish(Text(json));
        lastGui = std::move(guiText);
        lastParticles = std::move(particlesText);
        lastCard = std::move(cardText);
        lastBrowser = std::move(browserText);
        ++published;
    }
    if (broadcast.SnapshotWanted()) {
        auto json = message(engine.GetUi().SnapshotAll());
        json["snapshot"] = true;
        json["card"] = cardJson;
        json["browser"] = browserJson;
        json["token"] = server.InstanceToken();
        if (network) json["net"] = network->All();
        json["styleSheets"] = server.ServeStyleSheets(StyleSheetFiles(engine));
        broadcast.PublishSnapshot(Text(json));
    }
}

} // namespace Tovra::Host
