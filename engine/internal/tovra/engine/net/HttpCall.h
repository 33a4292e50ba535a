#pragma once

#include <tovra/engine/net/HttpCallParts.h>
#include <tovra/engine/net/HttpReply.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace Tovra::Engine {

class HttpClient;
class HttpRequest;

/// One request that is not the SDK's transport, made and sent in one step, for a routine or
/// task that holds the call as a local and awaits it: `const HttpReply& reply = co_await call;`.
/// The coroutine's frame owns the request, so a routine whose scene object is destroyed
/// mid-call releases it (the transfer is aborted) and none of its later steps runs.
///
/// A call never throws on its way out: one that cannot be started (a malformed URL, a bad
/// header, a preparation of the caller's that fails) is done at once, with a reply that was not
/// sent and says why, so every caller has one path for "it did not work". Not movable: an
/// awaiting coroutine refers to it by address.
class HttpCall {
public:
    /// Resumes a task once the call is done (a routine polls IsDone instead); yields the reply.
    class Awaiter {
    public:
        explicit Awaiter(HttpCall& call);
        /// True once the call is done (then the coroutine does not suspend).
        bool await_ready() const;
        /// Parks the coroutine on the request (false: already done, carry on). Throws HttpError
        /// when another coroutine already awaits it.
        bool await_suspend(std::coroutine_handle<> waiter);
        /// The reply, owned by the call (see Get).
        const HttpReply& await_resume() const;

    private:
        HttpCall& call;
    };

    /// Sends parts on the client at once.
    HttpCall(HttpClient& client, HttpCallParts parts);
    /// Runs prepare, then sends what it returns. A prepare that throws (a setting that is no URL,
    /// a body that cannot be encoded) ends the call unsent, like a request that cannot start.
    HttpCall(HttpClient& client, const std::function<HttpCallParts()>& prepare);
    /// Aborts the transfer if it is still running; an awaiting coroutine is not resumed.
    ~HttpCall();
    HttpCall(const HttpCall&) = delete;
    HttpCall& operator=(const HttpCall&) = delete;

    /// True once the reply is in (at once for a call that was not sent).
    bool IsDone() const;
    /// The reply, owned by the call and valid while it lives; the first read releases the
    /// request. Throws std::logic_error while the call is not done.
    const HttpReply& Get();

    /// Lets a task `co_await call` (see Awaiter).
    Awaiter operator co_await();

private:
    std::unique_ptr<HttpRequest> request;
    std::optional<HttpReply> reply;
};

} // namespace Tovra::Engine
