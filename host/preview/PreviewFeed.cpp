/*
 * Turns what changed in the engine during a frame into one JSON message for the broadcast, and
 * answers waiting viewers with the whole state. Each Refresh method keeps a copy of its source
 * beside the JSON text written from it, so OnFrameEnd can tell a real change from a quiet frame
 * and splice the cached text into both kinds of message. The frame message must go out before the
 * snapshot: a snapshot is stamped with the last published sequence number, so in the other order a
 * viewer would receive this frame's changes twice.
 */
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

#include <tovra/thirdparty/NlohmannJson.h>

#include <filesystem>
#include <string_view>

namespace Tovra::Host {

using Engine::FrameHook;
using Engine::ParticleSnapshot;
using Engine::ParticleSystem;
using Engine::ScreenDocument;
using Engine::UiChange;
using Engine::UiChangeOp;

namespace {

// A plain dump() throws on a string that is not valid UTF-8; the replace handler writes U+FFFD for
// the bad bytes instead, so odd text in a log line or URL cannot stop a frame's message.
std::string Text(const nlohmann::json& json) { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Style sheet paths in a layout are relative to the layout file's folder.
std::vector<std::filesystem::path> StyleSheetFiles(const Tovra::Engine::Engine& engine)
{
    std::vector<std::filesystem::path> files;
    for (auto* document : engine.FindObjectsOfType<ScreenDocument>()) {
        // Without a path there is no folder to resolve against. For a layout "ui/menu.xml" the
        // sheet "a.css" becomes "ui/a.css", while an absolute sheet path replaces the folder. A
        // sheet shared by two documents is listed twice.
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
    // Both keys are present whenever an address is shown: with no separate frame address, "frame"
    // repeats the url.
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
    // The callback captures this, so the feed must stay at one address and the destructor must
    // remove the hook before the object goes.
    hook = engine.AddFrameHook(FrameHook::FrameEnd, [this] { OnFrameEnd(); });
}

PreviewFeed::~PreviewFeed() { engine.RemoveFrameHook(hook); }

bool PreviewFeed::RefreshGui()
{
    const auto& commands = engine.GetGui().DrawList();
    // Comparing commands spares writing JSON for an unchanged list. The copy is updated even when
    // the new text turns out equal, so the next frame compares against the latest list.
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
    // While no card is presented the text stays "null", so a change to a hidden card's url or
    // geometry updates cardState but reports no change.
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
    auto message = [&](const std::vector<UiChange>& ui, std::size_t more) {
        // The object is left open on purpose: callers append further members with add() and write
        // the closing brace themselves. `more` is the caller's estimate of those additions; a low
        // one costs a reallocation, nothing else.
        std::string text;
        text.reserve(128 + ui.size() * 40 + guiText.size() + particlesText.size() + more); // one allocation, mostly
        text += "{\"frame\":";
        text += std::to_string(engine.Time().frameCount);
        text += ",\"screen\":[";
        text += std::to_string(engine.GetScreen().width);
        text += ',';
        text += std::to_string(engine.GetScreen().height);
        text += "],\"uiScale\":";
        // uiScale starts at 0, so a scale of 0 would look unchanged; the empty check makes sure
        // the text is written before its first use.
        if (engine.GetScreen().uiScale != uiScale || uiScaleText.empty()) {
            uiScale = engine.GetScreen().uiScale;
            uiScaleText = Text(uiScale);
        }
        text += uiScaleText;
        text += ",\"ui\":";
        UiChange::AppendJsonText(text, ui);
        text += ",\"gui\":";
        text += guiText;
        text += ",\"particles\":";
        text += particlesText;
        return text;
    };
    // Neither argument is escaped: the key must be a plain name and json must already be valid
    // JSON text.
    auto add = [](std::string& text, std::string_view key, const std::string& json) {
        text += ",\"";
        text += key;
        text += "\":";
        text += json;
    };

    std::pair<int, int> screenSize{engine.GetScreen().width, engine.GetScreen().height};
    // lastScreen starts as 0 by 0, so the first frame with a real screen size is published even if
    // nothing else changed.
    bool screenChanged = screenSize != lastScreen;
    lastScreen = screenSize;
    bool traffic = network && network->HasNew();
    // Taking the lines before the decision loses none, because a non-empty result is itself a
    // reason to publish.
    nlohmann::json lines = log ? log->TakeNew() : nlohmann::json(); // null is empty, and costs nothing
    if (!journal.empty() || guiChanged || particlesChanged || cardChanged || browserChanged || screenChanged || traffic
        || !lines.empty()) {
        std::string net = traffic ? network->TakeNew() : std::string();
        auto text = message(journal, net.size() + cardText.size() + browserText.size() + 32);
        if (traffic) add(text, "net", net);
        if (!lines.empty()) add(text, "log", Text(lines));
        if (cardChanged) add(text, "card", cardText);
        if (browserChanged) add(text, "browser", browserText);
        // A root added with no parent is a new screen tree: its sheets may differ.
        for (auto& change : journal)
            if (change.op == UiChangeOp::Add && change.element.value("parent", std::uint64_t{1}) == 0) {
                // StyleSheetFiles walks the loaded documents, not this one record, so a single
                // match gives the full list and the loop can stop. A record with no "parent" reads
                // as 1 and does not count as a root.
                add(text, "styleSheets", Text(server.ServeStyleSheets(StyleSheetFiles(engine))));
                break;
            }
        text += '}';
        broadcast.Publish(std::move(text));
        ++published;
    }
    if (broadcast.SnapshotWanted()) {
        // The network log's entries are text already, shared with the snapshot as they are.
        std::vector<std::shared_ptr<const std::string>> pieces;
        auto text = message(engine.GetUi().SnapshotAll(), cardText.size() + browserText.size() + 256);
        add(text, "snapshot", "true");
        // Card and browser go in whether or not they changed, since a joining viewer has no
        // earlier value to keep.
        add(text, "card", cardText);
        add(text, "browser", browserText);
        if (log) add(text, "log", Text(log->All()));
        add(text, "styleSheets", Text(server.ServeStyleSheets(StyleSheetFiles(engine))));
        if (network) {
            auto entries = network->All();
            text += ",\"net\":[";
            // Three entries make seven pieces: the head, three entries, two commas and the tail,
            // within the eight reserved. With no entries the head and tail alone join to "net":[].
            pieces.reserve(2 * entries.size() + 2);
            // This moves text away, so whatever belongs ahead of the entries must be appended
            // before it.
            pieces.push_back(std::make_shared<const std::string>(std::move(text)));
            static const auto comma = std::make_shared<const std::string>(",");
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (i) pieces.push_back(comma);
                pieces.push_back(std::move(entries[i]));
            }
            pieces.push_back(std::make_shared<const std::string>("]}"));
        } else {
            text += '}';
            pieces.push_back(std::make_shared<const std::string>(std::move(text)));
        }
        broadcast.PublishSnapshot(std::move(pieces));
    }
}

} // namespace Tovra::Host
