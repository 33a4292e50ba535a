#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Tovra::Engine {

class HttpMulti;
class HttpObserver;
class HttpRequest;

/// Limits every request of one client shares. Negative values are rejected with HttpError.
struct HttpClientOptions {
    long connectTimeoutSeconds = 30; // a request that cannot connect within this ends (ConnectionError); 0 = libcurl's default
    long idleTimeoutSeconds = 60;    // a request that moves no byte either way for this long ends; 0 = no idle limit
    long totalTimeoutSeconds = 300;  // a request still unfinished this long after it was sent ends; 0 = no total limit
    std::size_t maxResponseBytes = 16 * 1024 * 1024; // a longer response body ends the request (DataProcessingError); 0 = none
    std::string caBundle;                            // PEM bundle path for private CAs; empty = the system's trust store
};

/// The engine's one HTTP engine room: a single libcurl multi handle that every HttpRequest of
/// this client runs on, so connections are pooled and kept alive across requests.
///
/// Model: everything happens on the main thread. Game code creates and sends requests; once a
/// frame the loop calls Poll(), which never blocks. Poll asks the kernel (timeout 0; by epoll on
/// Linux, whose cost does not grow with the requests waiting, else by poll()) which of the
/// sockets libcurl is watching are ready, hands only those and any due libcurl timer
/// to libcurl, then completes the requests libcurl reports finished and resumes the coroutines
/// awaiting them, all inside that same call. Name resolution runs on libcurl's resolver threads
/// and never stalls a frame. With nothing in flight Poll returns at once without allocating.
///
/// Requests may outlive their client: destroying the client aborts whatever is still running
/// (those requests end as ConnectionError) and never resumes their waiters.
class HttpClient {
public:
    /// Creates the client. Throws HttpError for negative limits or when libcurl cannot start.
    explicit HttpClient(HttpClientOptions options = {});
    /// Aborts transfers still running; their waiters are not resumed.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Drives transfers without blocking, completes finished requests and resumes their waiters
    /// inside this call. A Poll called from inside a resumed waiter does nothing (the outer Poll
    /// is still working); a waiter's exception propagates, and waiters not yet resumed then are
    /// resumed by the next Poll.
    void Poll();

    /// The number of requests sent and not yet finished.
    std::size_t ActiveCount() const;

    /// The limits this client was made with.
    const HttpClientOptions& Options() const;

    /// Tells `observer` of every exchange sent from now on, masked, as it ends (null: nobody).
    /// The client shares the observer. Without one, requests carry no extra cost.
    void SetObserver(std::shared_ptr<HttpObserver> observer);

private:
    friend class HttpRequest;
    // Tests, benchmarks and the project's own tools reach the two calls below through
    // HttpClientAccess, which is not installed: a game's frame never needs them.
    friend class HttpClientAccess;

    /// Blocks up to timeoutMs (negative = 0) until a watched socket is ready or a libcurl timer
    /// is due; true when there is something for Poll to do. With nothing in flight it simply
    /// waits out the timeout. For tests, tools that tick as their sockets allow (tovra-cli) and
    /// idle hosts; the engine's own frame never calls it.
    bool WaitForActivity(int timeoutMs);
    /// How many finished transfers' libcurl handles are kept for the next requests: up to the
    /// most in flight at once, shrinking to the most of the last minute or so of Polls (and at
    /// least 32) once a burst is over.
    std::size_t PooledHandleCount() const;
    std::unique_ptr<HttpMulti> multi;
};

} // namespace Tovra::Engine
