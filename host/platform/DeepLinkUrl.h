#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Tovra::Host {

/// The check a URL passes before the desktop hands it to the app as a deep link: an absolute URL
/// of an app's own scheme ("tovrademo://callback?code=..."), never a web or script one (http,
/// https, javascript, data, file), with no spaces or control characters, of bounded length.
/// Whatever comes through here arrives as if the operating system had opened the app with it.
class DeepLinkUrl {
public:
    static constexpr std::size_t MAX_BYTES = 2048;

    DeepLinkUrl() = delete;

    /// Why the URL is refused, "" when it is accepted. The message never quotes the URL.
    static std::string Problem(std::string_view url);
};

} // namespace Tovra::Host
