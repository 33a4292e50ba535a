#include "preview/PreviewFeed.h"

#include "platform/PayCardPlugin.h"
#include "platform/PreviewBrowser.h"
#include "platform/ScreenRotation.h"
#include "preview/LogPanel.h"
#include "preview/NetworkLog.h"
#include "preview/PreviewServer.h"

#include <tovra/engine/Engine.h>
#include <tovra/engine/gui/Gui.h>
#include <tovra/engine/particles/ParticleSnapshot.h>
#include <tovra/engine/particles/ParticleSystem.h>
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

nlohmann::json CardJson(const PayCardPlugin::CardState& card)
{
    if (!card.presented) return nullptr;
    return {{"url", card.url},
            {"heightRatio", card.geometry.heightRatio},
            {"verticalPosition", card.geometry.verticalPosition},
            {"widthRatio", card.geometry.widthRatio},
            {"force", card.forceSwitch},
            {"presented", card.presented}};
}

nlohmann::json BrowserJson(const std::optional<std::string>& url, const std::optional<std::string>& frame)
{
    if (!url) return nullptr;
    return {{"url", *url}, {"frame", frame.value_or(*url)}};
}

// Replaces `current` with `text` when they differ; whether they did.
bool Replace(std::string& current, std::string text)
{
    if (text == current) return false;
    current = std::move(text);
    return true;
}

} // namespace

PreviewFeed::PreviewFeed(Tovra::Engine::Engine& engine, PreviewServer& server, const PayCardPlugin* card, const PreviewBrowser* browser,
                         NetworkLog* network, LogPanel* log)
    : engine(engine)
    , server(server)
    , card(card)
    , browser(browser)
    , network(network)
    , log(log)
{
    hook = engine.AddFrameHook(FrameHook::FrameEnd, [this] { OnFrameEnd(); });
}

PreviewFeed::~PreviewFeed() { engine.RemoveFrameHook(hook); }

bool PreviewFeed::RefreshGui()
{
    const auto& commands = engine.GetGui().DrawList();
    if (commands == guiCommands) return false;
    guiCommands = commands;
    return Replace(guiText, Text(engine.GetGui().DrawListJson()["commands"]));
}

bool PreviewFeed::RefreshParticles()
{
    // Live particles move every frame; only their absence is worth noticing without writing.
    bool none = engine.FindObjectsOfType<ParticleSystem>().empty();
    if (none && particlesText == "[]") return false;
    return Replace(particlesText, none ? std::string("[]") : Text(ParticleSnapshot::ToJson(engine)["systems"]));
}

bool PreviewFeed::RefreshCard()
{
    if (!card) return false;
    auto state = card->Card();
    if (state == cardState) return false;
    cardState = std::move(state);
    return Replace(cardText, Text(CardJson(cardState)));
}

bool PreviewFeed::RefreshBrowser()
{
    if (!browser) return false;
    auto url = browser->Current();
    auto frame = browser->Frame();
    if (url == browserUrl && frame == browserFrame) return false;
    browserUrl = std::move(url);
    browserFrame = std::move(frame);
    return Replace(browserText, Text(BrowserJson(browserUrl, browserFrame)));
}

void PreviewFeed::OnFrameEnd()
{
    // A phone on its side turns upright once the app locks to portrait.
    ScreenRotation::KeepAllowed(engine.GetScreen());
    engine.GetUi().TakeJournal(journal);
    bool guiChanged = RefreshGui();
    bool particlesChanged = RefreshParticles();
    bool cardChanged = RefreshCard();
    bool browserChanged = RefreshBrowser();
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
    bool traffic = network && network->HasNew();
    auto lines = log ? log->TakeNew() : nlohmann::json::array();
    if (!journal.empty() || guiChanged || particlesChanged || cardChanged || browserChanged || screenChanged || traffic
        || !lines.empty()) {
        auto text = message(journal);
        if (traffic) add(text, "net", Text(network->TakeNew()));
        if (!lines.empty()) add(text, "log", Text(lines));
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
        ++published;
    }
    if (broadcast.SnapshotWanted()) {
        auto text = message(engine.GetUi().SnapshotAll());
        add(text, "snapshot", "true");
        add(text, "card", cardText);
        add(text, "browser", browserText);
        if (network) add(text, "net", Text(network->All()));
        if (log) add(text, "log", Text(log->All()));
        add(text, "styleSheets", Text(server.ServeStyleSheets(StyleSheetFiles(engine))));
        text += '}';
        broadcast.PublishSnapshot(std::move(text));
    }
}

} // namespace Tovra::Host
