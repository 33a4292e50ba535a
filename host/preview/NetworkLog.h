#pragma once

#include <tovra/engine/net/HttpExchange.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>

namespace Tovra::Host {

/// The preview's network panel, engine side: told of every HTTP exchange of the app (already
/// masked by the engine), it keeps the latest ones as the page shows them and hands the feed
/// what came since its last frame. Main thread only, like the client that calls it.
class NetworkLog final : public Engine::HttpObserver {
public:
    static constexpr std::size_t MAX_ENTRIES = 200;
    /// Bodies longer than this are cut for the page, with the rest's size said.
    static constexpr std::size_t MAX_BODY_CHARS = 8192;

    void OnExchange(const Engine::HttpExchange& exchange) override;

    /// Whether entries were recorded since the last TakeNew.
    bool HasNew() const { return fresh > 0; }
    /// The entries recorded since the last call (an array, oldest first); the log keeps them.
    nlohmann::json TakeNew();
    /// Every entry kept (an array, oldest first), for a viewer that just arrived.
    nlohmann::json All() const;

private:
    std::deque<nlohmann::json> entries;
    std::size_t fresh = 0;
};

} // namespace Tovra::Host
