#include "platform/BrowserViewProxy.h"

#include <tovra/loopback/HttpServer.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Tovra::Host {

namespace {

// A web URL cut at its origin: "https://host:port" and the rest ("/path?query", never empty).
struct WebUrl {
    std::string origin;
    std::string rest;
};

std::optional<WebUrl> SplitWebUrl(const std::string& url)
{
    auto separator = url.find("://");
    if (separator == std::string::npos) return std::nullopt;
    std::string scheme = url.substr(0, separator);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string withoutFragment = url.substr(0, url.find('#'));
    auto authorityEnd = withoutFragment.find_first_of("/?", separator + 3);
    std::string authority = withoutFragment.substr(separator + 3, authorityEnd - (separator + 3));
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    std::string rest = authorityEnd == std::string::npos ? "/" : withoutFragment.substr(authorityEnd);
    if (rest.front() == '?') rest.insert(0, "/");
    return WebUrl{scheme + "://" + authority, rest};
}

// A cookie the provider set for its own domain would be dropped by the browser here: it is
// kept for the proxy's host instead (its Domain attribute goes, the rest stays).
std::string WithoutDomain(const std::string& setCookie)
{
    std::string out;
    std::size_t start = 0;
    while (start <= setCookie.size()) {
        std::size_t end = std::min(setCookie.find(';', start), setCookie.size());
        std::string part = setCookie.substr(start, end - start);
        std::string attribute = part.substr(std::min(part.find_first_not_of(' '), part.size()));
        std::transform(attribute.begin(), attribute.end(), attribute.begin(), [](unsigned char c) { return std::tolower(c); });
        bool domain = start > 0 && attribute.starts_with("domain=");
        if (!domain) out += (out.empty() ? "" : ";") + part;
        start = end + 1;
    }
    return out;
}

bool HasWebScheme(const std::string& location)
{
    auto colon = location.find(':');
    auto slash = location.find_first_of("/?#");
    // "/path", "path", "?q": relative, the frame resolves it against the proxy itself.
    if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) return true;
    std::string scheme = location.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

std::string Page(const std::string& title, const std::string& text)
{
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>"
        + title + "</title></head><body style=\"font-family:sans-serif;text-align:center;padding-top:30vh\"><p>" + text
        + "</p></body></html>\n";
}

// What passes between the frame and the provider besides the body: no hop-by-hop or framing
// headers (the server and the client write their own), nothing of the proxy's own address.
// The body's Content-Type goes with the body itself.
constexpr const char* FORWARDED_REQUEST_HEADERS[] = {"Accept", "Accept-Language", "Cookie", "User-Agent"};
constexpr const char* FORWARDED_ANSWER_HEADERS[] = {"Cache-Control", "Content-Security-Policy", "Content-Type", "Expires", "Pragma",
                                                    "Set-Cookie"};

} // namespace

BrowserViewProxy::BrowserViewProxy(AppLinkHandler onAppLink)
    : onAppLink(std::move(onAppLink))
{
    Loopback::HttpServer::Options options;
    options.handlerThreads = 4;
    options.idleTimeout = std::chrono::seconds(5);
    server = std::make_unique<Loopback::HttpServer>(options);
    auto serve = [this](const Loopback::Request& request, Loopback::Response& response) { Serve(request, response); };
    server->Get(".*", serve);
    server->Post(".*", serve);
    try {
        port = server->Listen("127.0.0.1", 0);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("the browser view cannot listen on 127.0.0.1: ") + error.what());
    }
}

BrowserViewProxy::~BrowserViewProxy() { server->Stop(); }

std::string BrowserViewProxy::Origin() const { return "http://127.0.0.1:" + std::to_string(port); }

std::string BrowserViewProxy::FrameUrlFor(const std::string& url)
{
    auto web = SplitWebUrl(url);
    if (!web) return {};
    std::lock_guard lock(mutex);
    target = web->origin;
    return Origin() + web->rest;
}

std::string BrowserViewProxy::Followed(const std::string& location)
{
    if (!HasWebScheme(location)) {
        // The provider sends the player back to the app: the system opens it with the link.
        onAppLink(location);
        return {};
    }
    auto web = SplitWebUrl(location);
    if (!web) return location; // relative: resolved against the proxy by the frame
    std::lock_guard lock(mutex);
    target = web->origin;
    return Origin() + web->rest;
}

void BrowserViewProxy::Serve(const Loopback::Request& request, Loopback::Response& response)
{
    // Another site's page must not drive the provider (or hand the app links) through us.
    if (request.get_header_value("Sec-Fetch-Site") == "cross-site") {
        response.status = 403;
        response.set_content(Page("Refused", "This page belongs to the app's browser view."), "text/html; charset=utf-8");
        return;
    }
    std::string origin;
    {
        std::lock_guard lock(mutex);
        origin = target;
    }
    if (origin.empty()) {
        response.status = 404;
        response.set_content(Page("Nothing to show", "The browser view shows no page."), "text/html; charset=utf-8");
        return;
    }

    httplib::Client client(origin);
    client.set_follow_location(false);
    client.set_url_encode(false); // the target goes on exactly as the frame sent it
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    client.set_write_timeout(30);
    httplib::Headers headers;
    for (const char* name : FORWARDED_REQUEST_HEADERS)
        if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
    // The provider sees its own origin where the browser named the proxy's.
    for (const char* name : {"Origin", "Referer"}) {
        std::string value = request.get_header_value(name);
        if (value.starts_with(Origin())) headers.emplace(name, origin + value.substr(Origin().size()));
    }
    httplib::Result answer = request.method == "POST"
        ? client.Post(request.target, headers, request.body, request.get_header_value("Content-Type", "application/octet-stream"))
        : client.Get(request.target, headers);
    if (!answer) {
        response.status = 502;
        response.set_content(Page("Cannot reach the page", "The page cannot be reached: " + httplib::to_string(answer.error()) + "."),
                             "text/html; charset=utf-8");
        return;
    }

    for (const char* name : FORWARDED_ANSWER_HEADERS) {
        auto range = answer->headers.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            response.set_header(name, std::string_view(name) == "Set-Cookie" ? WithoutDomain(it->second) : it->second);
    }
    if (answer->status >= 300 && answer->status < 400 && answer->has_header("Location")) {
        std::string followed = Followed(answer->get_header_value("Location"));
        if (followed.empty()) {
            response.status = 200;
            response.set_content(Page("Back to the app", "Returning to the app…"), "text/html; charset=utf-8");
            return;
        }
        response.set_header("Location", followed);
    }
    response.status = answer->status;
    std::string type = answer->get_header_value("Content-Type");
    response.set_content(std::move(answer->body), type.empty() ? "application/octet-stream" : type);
}

} // namespace Tovra::Host
