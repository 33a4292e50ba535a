#pragma once

#include <string>

namespace Tovra::Engine {

/// Hands a URL to the system browser (checkout pages, sign-in). Replaceable so tests record
/// what would have been opened. Implementations never log the URL: it can carry one-time codes.
class UrlOpener {
public:
    virtual ~UrlOpener();

    /// Starts showing the URL and returns without waiting for the browser. Failures are logged,
    /// never thrown: the caller cannot do more than the log already tells the player.
    virtual void Open(const std::string& url) = 0;
};

} // namespace Tovra::Engine
