#pragma once

#include <tovra/engine/platform/UrlOpener.h>

#include <functional>
#include <optional>
#include <string>

namespace Tovra::Host {

/// The system browser of the desktop demo: a browser view the live preview draws over the phone.
/// Installed as the engine's UrlOpener, so every engine.OpenUrl (sign-in, web shop, a card that
/// falls back to the browser) lands here. It shows one page at a time, the latest; only http and
/// https pages are shown, anything else is refused with a UrlOpenError that leaves the URL out
/// (it can carry codes). The view closes from its close control or when a page hands the app a deep
/// link. Main thread only: the preview server's threads hand a close over with Engine::Post.
class PreviewBrowser final : public Engine::UrlOpener {
public:
    /// Shows the page in the view, replacing the one shown; throws UrlOpenError for non-http(s) URLs.
    void Open(const std::string& url) override;
    /// Closes the view; returns whether a page was shown.
    bool Close();
    /// The page shown, or none.
    std::optional<std::string> Current() const;
    /// Where the view's frame loads a page from, given its URL ("" for the URL itself): the
    /// view's network layer (BrowserViewProxy) in the demo. Set before the first Open.
    void SetFrameSource(std::function<std::string(const std::string& url)> source) { frameSource = std::move(source); }
    /// The address the frame loads for the page shown (the page's own without a frame source), or none.
    std::optional<std::string> Frame() const;

private:
    std::optional<std::string> shown;
    std::optional<std::string> frame;
    std::function<std::string(const std::string&)> frameSource;
};

} // namespace Tovra::Host
