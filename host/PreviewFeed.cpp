/*
 * Turns engine state into JSON for the preview's viewers at frame end. OnFrameEnd collects UI
 * changes, draw commands and particles, compares the last two with the text it kept from the
 * previous message, and publishes a frame only when something differs. A viewer waiting for a full
 * state is served after that, from the complete UI trees instead of the journal.
 */
#include "PreviewFeed.h"

#include "PreviewServer.h"

#include <tovra/engine/core/Engine.h>
#include <tovra/engine/particles/ParticleSnapshot.h>
#include <tovra/engine/ui/ScreenDocument.h>
#include <tovra/engine/ui/UiSystem.h>

#include <nlohmann/json.hpp>

#include <filesystem>

namespace Tovra::Host {

using namespace Tovra::Engine;

namespace {

// Bytes that are not valid UTF-8 are replaced; the default handler would throw out of the frame
// hook.
std::string Text(const nlohmann::json& json) { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Style sheet paths in a layout are relative to the layout file's folder.
std::vector<std::filesystem::path> StyleSheetFiles(const Engine::Engine& engine)
{
    std::vector<std::filesystem::path> files;
    for (auto* document : engine.FindObjectsOfType<ScreenDocument>()) {
        // A document with no loaded path has no folder to resolve its sheets against.
        if (document->LoadedPath().empty()) continue;
        auto folder = std::filesystem::path(document->LoadedPath()).parent_path();
        for (auto& sheet : document->StyleSheets()) files.push_back(folder / sheet);
    }
    return files;
}

} // namespace

PreviewFeed::PreviewFeed(Engine::Engine& engine, PreviewServer& server)
    : engine(engine)
    , server(server)
{
    hook = engine.AddFrameHook(FrameHook::FrameEnd, [this] { OnFrameEnd(); });
}

PreviewFeed::~PreviewFeed() { engine.RemoveFrameHook(hook); }

void PreviewFeed::OnFrameEnd()
{
    auto journal = engine.GetUi().TakeJournal();
    auto gui = engine.GetGui().DrawListJson();
    auto guiText = Text(gui["commands"]);
    auto particles = ParticleSnapshot::ToJson(engine);
    auto particlesText = Text(particles["systems"]);
    auto& broadcast = server.Broadcast();

    auto message = [&](const std::vector<UiChange>& ui) {
        auto records = nlohmann::json::array();
        for (auto& change : ui) records.push_back(change.ToJson());
        return nlohmann::json{{"frame", engine.Time().frameCount},
                              {"screen", nlohmann::json::array({engine.GetScreen().width, engine.GetScreen().height})},
                              {"ui", std::move(records)},
                              {"gui", gui["commands"]},
                              {"particles", particles["systems"]}};
    };

    // The frame number stays out of the comparison, since it would make each frame look changed.
    if (!journal.empty() || guiText != lastGui || particlesText != lastParticles) {
        auto json = message(journal);
        // A root added with no parent is a new screen tree: its sheets may differ.
        for (auto& change : journal)
            if (change.op == UiChangeOp::Add && change.element.value("parent", std::uint64_t{1}) == 0) {
                // A record without a parent field defaults to 1 and so is not taken for a root.
                // One root is enough, as the list covers the sheets of all loaded documents.
                json["styleSheets"] = server.ServeStyleSheets(StyleSheetFiles(engine));
                break;
            }
        broadcast.Publish(Text(json));
        lastGui = std::move(guiText);
        lastParticles = std::move(particlesText);
        ++published;
    }
    // A snapshot leaves lastGui, lastParticles and the count as they are, so the next frame is
    // still compared with the last frame message.
    if (broadcast.SnapshotWanted()) {
        auto json = message(engine.GetUi().SnapshotAll());
        json["snapshot"] = true;
        json["styleSheets"] = server.ServeStyleSheets(StyleSheetFiles(engine));
        broadcast.PublishSnapshot(Text(json));
    }
}

} // namespace Tovra::Host
