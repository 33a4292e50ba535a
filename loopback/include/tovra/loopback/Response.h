#pragma once

#include <tovra/loopback/DataSink.h>
#include <tovra/loopback/Request.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Tovra::Loopback {

/// What a route handler answers: a status, headers and either a body or a provider that writes
/// one over time. A handler that sets nothing answers 200 with an empty body.
struct Response {
    /// Writes the bytes from `offset` on; false gives up and cuts the connection short.
    using ContentProvider = std::function<bool(std::size_t offset, std::size_t length, DataSink& sink)>;
    /// Writes the next bytes of an answer of unknown length; false gives up.
    using ChunkedContentProvider = std::function<bool(std::size_t offset, DataSink& sink)>;
    /// Runs once the provider is done; true when the answer went out whole.
    using ContentProviderReleaser = std::function<void(bool success)>;

    int status = -1;
    Headers headers;
    std::string body;

    /// Adds a header (a value with a line break is dropped: it would end the head).
    void set_header(const std::string& name, const std::string& value);
    /// The answer's body and its Content-Type.
    void set_content(std::string content, const std::string& contentType);
    /// An answer of `length` bytes that `provider` writes on the request's thread; a provider
    /// that returns false before the length is reached leaves the client short.
    void set_content_provider(std::size_t length, const std::string& contentType, ContentProvider provider,
                              ContentProviderReleaser releaser = {});
    /// A chunked answer that `provider` writes on the request's thread until it calls done()
    /// or returns false; it may wait (an event stream), so it holds a handler thread meanwhile.
    void set_chunked_content_provider(const std::string& contentType, ChunkedContentProvider provider,
                                      ContentProviderReleaser releaser = {});
    /// Closes the connection without a byte of answer, as a crashed server would.
    void hang_up() { hangUp = true; }

    // The server's own: how the answer is to be sent.
    std::optional<std::size_t> providedLength;
    ContentProvider sizedProvider;
    ChunkedContentProvider chunkedProvider;
    ContentProviderReleaser releaser;
    bool hangUp = false;
};

} // namespace Tovra::Loopback
