#pragma once

#include <cstdint>
#include <string>

namespace Tovra::Engine {
class Engine;
}

namespace Tovra::Host {

class PreviewServer;

/// The engine side of the preview, on the main thread: at every frame end it takes the UI change
/// journal, the last GUI draw list and the particle state, and when any of them changed it hands
/// one message to the server's broadcast:
///   {"frame":n,"screen":[w,h],"ui":[journal records],"gui":[draw commands],"particles":[systems]}
/// (plus "styleSheets":[urls] when a new screen tree came in). When a viewer waits for a full
/// state it also publishes a snapshot of the same shape with "snapshot":true, its "ui" being the
/// "add" records of every registered tree. Both must outlive the feed.
class PreviewFeed {
public:
    /// Hooks into the engine's FrameEnd step.
    PreviewFeed(Engine::Engine& engine, PreviewServer& server);
    /// Removes the hook.
    ~PreviewFeed();
    PreviewFeed(const PreviewFeed&) = delete;
    PreviewFeed& operator=(const PreviewFeed&) = delete;

    /// Frame messages published so far.
    std::uint64_t Published() const { return published; }

private:
    void OnFrameEnd();

    Engine::Engine& engine;
    PreviewServer& server;
    std::uint64_t hook = 0;
    std::string lastGui;
    std::string lastParticles;
    std::uint64_t published = 0;
};

} // namespace Tovra::Host
