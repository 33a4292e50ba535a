#pragma once

#include <tovra/loopback/Request.h>
#include <tovra/loopback/Response.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

struct MHD_Connection;
struct MHD_Response;

namespace Tovra::Loopback {

/// One request on its way through the server: what arrived, the route's answer, and for a
/// provided answer the bytes between the provider (on a handler thread) and the library (on its
/// event loop). Shared by both; the last owner frees it.
class Exchange {
public:
    /// How far the library's side has got; its own thread's only.
    enum class Stage { Head, Body, Running, Answering };
    /// What a library read of a provided answer found.
    enum class Take { Bytes, Empty, End, Broken };

    Exchange(MHD_Connection* connection, std::string target);

    MHD_Connection* const connection;
    Request request;
    Response response;

    // The library's thread only.
    Stage stage = Stage::Head;
    std::size_t bodyLimit = 0;
    bool postRoute = false;
    /// Suspended by us and not yet called back since.
    bool suspended = false;
    /// Made on the handler thread before it resumes the connection; queued by the library's.
    MHD_Response* answer = nullptr;
    unsigned answerStatus = 200;

    /// Provider side: queues bytes, waiting while `highWater` are not yet taken; false once Gone.
    bool Write(const char* data, std::size_t size);
    /// Provider side: the answer ends; `whole` false cuts it short.
    void End(bool whole);
    /// The connection is done with (or the server stops): every Write fails from now on.
    void Gone();
    /// Library side: copies out up to `max` bytes (Bytes, `taken` set), or says why not.
    Take Read(char* buffer, std::size_t max, std::size_t& taken);
    /// Library side, after suspending because Read found nothing: true when the connection is
    /// to wait (a later Write or End resumes it), false when it should resume at once.
    bool WaitForBytes();

    /// Provider side: whether the answer has ended or the connection is gone.
    bool Over();
    /// Provider side: the bytes written so far.
    std::size_t Written() const { return written; }

    /// Resumes the connection in the library; set by the server.
    std::function<void()> resume;
    /// The server's stop flag: once it is up, every Write fails.
    const std::atomic<bool>* stopping = nullptr;

private:
    std::mutex mutex;
    std::condition_variable drained;
    std::string pending;
    std::size_t start = 0;
    bool ended = false;
    bool whole = true;
    bool gone = false;
    bool waiting = false;
    std::size_t written = 0;
};

} // namespace Tovra::Loopback
