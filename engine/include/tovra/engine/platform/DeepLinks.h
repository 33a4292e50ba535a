#pragma once

#include <tovra/engine/core/Event.h>

#include <string>
#include <vector>

namespace Tovra::Engine {

/// URLs that open the app. The host (or a test) feeds them; the engine delivers each one at the
/// start of the next frame by raising `Activated` on the main thread. The launch URL is what
/// the app was started with ("" when none); it also becomes the most recent URL on delivery.
class DeepLinks {
public:
    /// Raised once per delivered URL.
    Event<const std::string&> Activated;

    /// The URL the app was launched with, or the last one delivered; "" when none.
    const std::string& AbsoluteUrl() const { return absoluteUrl; }
    /// Sets the launch URL (host start-up).
    void SetLaunchUrl(std::string url) { absoluteUrl = std::move(url); }
    /// Queues a URL for delivery in the next frame.
    void Push(std::string url) { pending.push_back(std::move(url)); }

    /// Frame step: raises Activated for the URLs queued before this frame.
    void Deliver();

private:
    std::string absoluteUrl;
    std::vector<std::string> pending;
    std::vector<std::string> delivering;
};

} // namespace Tovra::Engine
