#pragma once

#include <cstddef>

namespace Tovra::Loopback {

class Exchange;

/// Where a content provider writes its answer's bytes; they go out as the client takes them.
class DataSink {
public:
    explicit DataSink(Exchange& exchange)
        : exchange(exchange)
    {}

    /// Queues `size` bytes for the client; waits while the client is that far behind. False
    /// once the client is gone or the server stops: the provider should give up then.
    bool write(const char* data, std::size_t size);
    /// Ends the answer after the bytes written so far.
    void done();

private:
    Exchange& exchange;
};

} // namespace Tovra::Loopback
