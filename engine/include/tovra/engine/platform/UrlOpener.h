#pragma once

#include <tovra/engine/platform/UrlOpenError.h>

#include <string>

namespace Tovra::Engine {

/// Hands a URL to the system browser (checkout pages, sign-in). Replaceable so tests record
/// what would have been opened. Implementations never log the URL: it can carry one-time codes.
class UrlOpener {
public:
    virtual ~UrlOpener();

    /// Starts showing the URL and returns without waiting for the browser. Throws UrlOpenError
    /// when the browser cannot be asked at all, so the caller can tell the player (or take
    /// another way); what the browser does once started is not waited for.
    virtual void Open(const std::string& url) = 0;
};

} // namespace Tovra::Engine
