/*
 * Keeps the one page on view as two values, its own URL and the address its frame loads, which
 * Open sets together and Close clears together.
 */
#include "platform/PreviewBrowser.h"

#include <algorithm>
#include <cctype>

namespace Tovra::Host {

namespace {

bool StartsWithNoCase(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

void PreviewBrowser::Open(const std::string& url)
{
    bool web = (StartsWithNoCase(url, "http://") && url.size() > 7) || (StartsWithNoCase(url, "https://") && url.size() > 8);
    if (!web) throw Engine::UrlOpenError("Cannot open the browser: the browser view shows only http and https pages");
    // Asked before either member changes, so if the source throws, the previous page stays on
    // view.
    std::string source = frameSource ? frameSource(url) : std::string();
    shown = url;
    frame = source.empty() ? url : source;
}

bool PreviewBrowser::Close()
{
    bool wasShown = shown.has_value();
    shown.reset();
    frame.reset();
    return wasShown;
}

std::optional<std::string> PreviewBrowser::Current() const { return shown; }

std::optional<std::string> PreviewBrowser::Frame() const { return frame; }

} // namespace Tovra::Host
