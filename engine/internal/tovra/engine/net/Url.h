#pragma once

#include <tovra/engine/net/UrlError.h>

#include <string>
#include <string_view>

namespace Tovra::Engine {

/// The pieces of an absolute URL, exactly as written (nothing is percent-decoded). The path is
/// "/" when the URL has none; query has no leading "?" and fragment no leading "#"; absent
/// parts are empty. port is the explicit port, else the scheme's default when libcurl knows the
/// scheme (80 for http), else 0.
struct UrlParts {
    std::string scheme, host, path, query, fragment;
    int port = 0;
    /// Whether the authority carries user information ("user:password@"); its text is not kept.
    bool hasUserInfo = false;
};

/// URL parsing and percent-escaping, done by libcurl's URL API so the engine reads URLs exactly
/// the way its transfers will.
class Url {
public:
    /// Percent-escapes every byte except the RFC 3986 unreserved ones (A-Z a-z 0-9 - . _ ~);
    /// a space becomes %20. Throws UrlError only for text too long for libcurl (over 2 GiB).
    static std::string Escape(std::string_view text);

    /// Decodes %XX escapes (and '+' as a space when plusAsSpace, as in form bodies and query
    /// strings; "%2B" still decodes to '+'). Strict: a '%' not followed by two hex digits throws
    /// UrlError naming its offset, because a half-escaped value is a broken sender, not data.
    /// The result may hold any byte, including NUL.
    static std::string Unescape(std::string_view text, bool plusAsSpace = false);
    /// As Unescape, but a '%' not followed by two hex digits is kept as written (libcurl's own
    /// reading), so one broken escape costs only itself: for links from outside.
    static std::string UnescapeLenient(std::string_view text, bool plusAsSpace = false);

    /// Splits an absolute URL of any scheme (custom app schemes such as
    /// "tovrademo://callback?code=x" included). Throws UrlError("The text is not an absolute
    /// URI: <libcurl's reason>") for relative or malformed text; the text itself is left out of
    /// the message because app links carry one-time codes and callers log such errors.
    static UrlParts Parse(std::string_view absoluteUrl);
};

} // namespace Tovra::Engine
