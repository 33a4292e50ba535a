#pragma once

#include <tovra/engine/core/Log.h>

#include <tovra/thirdparty/NlohmannJson.h>

#include <cstddef>
#include <deque>

namespace Tovra::Host {

/// The preview's log panel, engine side: it captures every line the process logs, masks the
/// secrets in each (the network panel's masking) before anything leaves the engine, keeps the
/// latest ones and hands the feed what came since its last frame. Entries read
///   {"time":"HH:MM:SS","level":"info"|"warning"|"error","text":line}
/// with the time the feed took the line (its frame's). Take and All run on the main thread;
/// lines may be logged from any thread.
class LogPanel {
public:
    static constexpr std::size_t MAX_ENTRIES = 300;
    /// Longer lines are cut for the page, with the rest's size said.
    static constexpr std::size_t MAX_LINE_CHARS = 2000;

    /// The lines logged since the last call, masked (an array, oldest first; null when there are
    /// none, which is empty too); the panel keeps them.
    nlohmann::json TakeNew();
    /// Every entry kept (an array, oldest first), for a viewer that just arrived.
    nlohmann::json All() const;

private:
    Engine::LogCapture capture;
    std::deque<nlohmann::json> entries;
};

} // namespace Tovra::Host
