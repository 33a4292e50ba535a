#include <tovra/loopback/Response.h>

namespace Tovra::Loopback {

void Response::set_header(const std::string& name, const std::string& value)
{
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) return;
    headers.emplace(name, value);
}

void Response::set_content(std::string content, const std::string& contentType)
{
    body = std::move(content);
    headers.erase("Content-Type");
    set_header("Content-Type", contentType);
}

void Response::set_content_provider(std::size_t length, const std::string& contentType, ContentProvider provider,
                                    ContentProviderReleaser release)
{
    headers.erase("Content-Type");
    set_header("Content-Type", contentType);
    providedLength = length;
    sizedProvider = std::move(provider);
    releaser = std::move(release);
}

void Response::set_chunked_content_provider(const std::string& contentType, ChunkedContentProvider provider,
                                            ContentProviderReleaser release)
{
    headers.erase("Content-Type");
    set_header("Content-Type", contentType);
    chunkedProvider = std::move(provider);
    releaser = std::move(release);
}

} // namespace Tovra::Loopback
