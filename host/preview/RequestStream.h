#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace Tovra::Host {

/// The preview server's connection as httplib reads one request from it: the head that the
/// HeadCollector gathered, then the socket itself, with every wait bounded.
///
/// A read gives up after the read timeout, and none may begin once the request's body time is
/// over or its byte allowance spent; a route that reads a body whole (httplib's default for
/// methods no route here takes) therefore holds no more than the allowance, however long the body
/// claims to be. The socket belongs to the caller.
class RequestStream : public httplib::Stream {
public:
    struct Timing {
        std::chrono::milliseconds perRead;
        std::chrono::milliseconds perWrite;
        /// From the stream's making to the last read it allows.
        std::chrono::milliseconds bodyTime;
    };

    RequestStream(socket_t sock, std::string gathered, std::size_t allowance, Timing timing);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock; }

    /// Marks the connection to be closed once this request is answered (a refusal that left its
    /// body unread, so the next bytes are no request).
    void EndAfterReply() { ending = true; }
    /// Whether the connection can carry another request: nothing failed and nobody ended it.
    bool Reusable() const { return !ending && !failed; }
    /// Whether a refusal ended the request with its body unread (the connection still works).
    bool Refused() const { return ending && !failed; }
    /// The gathered bytes this request did not use: the start of the next one.
    std::string Leftover() const { return gathered.substr(used); }

private:
    socket_t sock;
    std::string gathered;
    std::size_t used = 0;
    std::size_t allowance;
    Timing timing;
    std::chrono::steady_clock::time_point readsEnd;
    bool ending = false;
    bool failed = false;
};

} // namespace Tovra::Host
