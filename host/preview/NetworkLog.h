#pragma once

#include <tovra/engine/net/HttpExchange.h>

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Tovra::Host {

/// The preview's network panel, engine side: told of every HTTP exchange of the app (already
/// masked by the engine), it keeps the latest ones as the page shows them and hands the feed
/// what came since its last frame. Each entry is written as JSON text once, when its exchange
/// ends, and never changes: a frame message and every viewer's snapshot share that text.
/// Main thread only, like the client that calls it; the texts themselves may be read anywhere.
class NetworkLog final : public Engine::HttpObserver {
public:
    static constexpr std::size_t MAX_ENTRIES = 200;
    /// Bodies longer than this are cut for the page, with the rest's size said.
    static constexpr std::size_t MAX_BODY_CHARS = 8192;
    /// One entry's JSON object text (shared, immutable).
    using Entry = std::shared_ptr<const std::string>;

    void OnExchange(const Engine::HttpExchange& exchange) override;

    /// Whether entries were recorded since the last TakeNew.
    bool HasNew() const { return fresh > 0; }
    /// The entries recorded since the last call, as one JSON array text, oldest first; the log
    /// keeps them.
    std::string TakeNew();
    /// Every entry kept, oldest first, for a viewer that just arrived.
    std::vector<Entry> All() const;

private:
    // Where the last few URLs point: an app sends to the same few, and reading a URL is most
    // of what logging an exchange would otherwise cost.
    struct Place {
        std::string url;
        std::string host;
        std::string path;
    };
    const Place& PlaceOf(const std::string& url);

    std::deque<Entry> entries;
    std::size_t fresh = 0;
    static constexpr std::size_t PLACES = 4;
    std::array<Place, PLACES> places;
    std::size_t nextPlace = 0;
};

} // namespace Tovra::Host
