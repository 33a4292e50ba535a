#include <tovra/engine/net/Url.h>

#include "net/CurlGlobal.h"

#include <curl/curl.h>

#include <climits>
#include <memory>
#include <string>

namespace Tovra::Engine {

namespace {

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;

int CurlLength(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw UrlError("text of " + std::to_string(text.size()) + " bytes is too long to escape");
    return static_cast<int>(text.size());
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An absent part is not an error for us: it is simply empty.
bool Has(CURLU* url, CURLUPart part)
{
    char* raw = nullptr;
    CURLUcode status = curl_url_get(url, part, &raw, 0);
    CurlText text(raw);
    if (status == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    return status == CURLUE_OK;
}

std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* raw = nullptr;
    CURLUcode status = curl_url_get(url, part, &raw, flags);
    CurlText text(raw);
    if (status == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    return status == CURLUE_OK && text ? std::string(text.get()) : std::string();
}

} // namespace

std::string Url::Escape(std::string_view text)
{
    CurlGlobal::Ensure();
    int length = CurlLength(text);
    if (length == 0) return {};
    // The handle argument is ignored by libcurl since 7.82; the escaped set is fixed (RFC 3986).
    CurlText escaped(curl_easy_escape(nullptr, text.data(), length));
    if (!escaped) throw std::bad_alloc();
    return escaped.get();
}

std::string Url::Unescape(std::string_view text, bool plusAsSpace)
{
    CurlGlobal::Ensure();
    // libcurl passes broken escapes through untouched; we would rather say so.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2]))
            throw UrlError("malformed percent-escape at offset " + std::to_string(i) + " of " + std::to_string(text.size()) + "-byte text");
        i += 2;
    }
    return UnescapeLenient(text, plusAsSpace);
}

std::string Url::UnescapeLenient(std::string_view text, bool plusAsSpace)
{
    CurlGlobal::Ensure();
    std::string source(text);
    if (plusAsSpace)
        for (char& c : source)
            if (c == '+') c = ' ';
    int length = CurlLength(source);
    if (length == 0) return {};
    int decodedLength = 0;
    CurlText decoded(curl_easy_unescape(nullptr, source.data(), length, &decodedLength));
    if (!decoded) throw std::bad_alloc();
    return std::string(decoded.get(), static_cast<std::size_t>(decodedLength));
}

UrlParts Url::Parse(std::string_view absoluteUrl)
{
    CurlGlobal::Ensure();
    std::string text(absoluteUrl);
    if (text.find('\0') != std::string::npos) throw UrlError("The text is not an absolute URI: it contains a NUL byte");

    CurlUrl url(curl_url());
    if (!url) throw std::bad_alloc();
    // Without NON_SUPPORT_SCHEME libcurl refuses every scheme it cannot fetch itself, and the
    // app's own callback scheme is exactly such a scheme.
    CURLUcode status = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (status == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
    // The text itself stays out of the message: app links carry one-time codes, and callers log it.
    if (status != CURLUE_OK) throw UrlError(std::string("The text is not an absolute URI: ") + curl_url_strerror(status));

    UrlParts parts;
    parts.scheme = Part(url.get(), CURLUPART_SCHEME);
    parts.host = Part(url.get(), CURLUPART_HOST);
    parts.path = Part(url.get(), CURLUPART_PATH);
    parts.query = Part(url.get(), CURLUPART_QUERY);
    parts.fragment = Part(url.get(), CURLUPART_FRAGMENT);
    parts.hasUserInfo = Has(url.get(), CURLUPART_USER) || Has(url.get(), CURLUPART_PASSWORD);
    // libcurl has already checked the port is a number in 0..65535.
    std::string port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::stoi(port);
    return parts;
}

} // namespace Tovra::Engine
