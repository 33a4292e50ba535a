#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Tovra::Loopback {
class HttpServer;
struct Request;
struct Response;
} // namespace Tovra::Loopback

namespace Tovra::Host {

/// The browser view's own network layer: what a phone's web view does when a page it shows is
/// redirected to an app's scheme, done for the preview's frame, which cannot leave the web.
///
/// The frame loads the shown page through this proxy, a server on 127.0.0.1 of its own (its own
/// origin, so a provider's page never runs with the preview's). Each request goes to the shown
/// page's origin as the browser sent it (method, target, body, cookies, content type), and the
/// answer comes back as it is, but for its redirects: one to the same origin or to another web
/// origin stays within the proxy (the latter becomes the origin forwarded to), and one to any
/// other scheme, such as "tovrademo://callback?code=...", is handed to `onAppLink` (the way the
/// system opens the app) while the frame gets a short "back to the app" page. Requests a browser
/// marks as cross-site are refused: only the frame's own navigations reach the provider.
///
/// The app link and everything that passes are never logged. Thread-safe; the callback runs on a
/// server thread and must only queue.
class BrowserViewProxy {
public:
    using AppLinkHandler = std::function<void(const std::string& url)>;

    /// Binds a free port on 127.0.0.1 and starts serving. Throws std::runtime_error when it cannot.
    explicit BrowserViewProxy(AppLinkHandler onAppLink);
    /// Stops serving.
    ~BrowserViewProxy();
    BrowserViewProxy(const BrowserViewProxy&) = delete;
    BrowserViewProxy& operator=(const BrowserViewProxy&) = delete;

    /// The address the frame loads to show `url` (http or https), whose origin the proxy then
    /// forwards to; "" for any other URL.
    std::string FrameUrlFor(const std::string& url);
    /// "http://127.0.0.1:PORT".
    std::string Origin() const;

private:
    void Serve(const Loopback::Request& request, Loopback::Response& response);
    /// The Location the frame is to follow for `location`, or "" when it went to onAppLink.
    std::string Followed(const std::string& location);

    AppLinkHandler onAppLink;
    std::unique_ptr<Loopback::HttpServer> server;
    int port = 0;
    std::mutex mutex;
    std::string target; ///< the origin forwarded to, "scheme://host[:port]"; "" before the first page
};

} // namespace Tovra::Host
