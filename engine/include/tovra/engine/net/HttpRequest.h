#pragma once

#include <tovra/engine/net/HttpError.h>

#include <coroutine>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovra::Engine {

class HttpClient;
class HttpHeaderBlock;
class HttpTransfer;

enum class HttpMethod { Get, Post };

/// How a request ended. ProtocolError means a response arrived with status >= 400 (its body is
/// kept); ConnectionError covers resolve/connect/TLS/send/receive failures and every timeout;
/// DataProcessingError means the response could not be decoded or stored.
enum class HttpResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

/// One HTTP exchange on an HttpClient: configure it, Send() it, then either check IsDone() once
/// a frame or `co_await` it from a coroutine (the client's Poll resumes the coroutine in the very
/// call that sees the transfer end).
///
/// The request owns its transfer and every buffer. Destroying it releases them on every path;
/// while in flight that aborts the transfer and its waiter is never resumed. Configuration is
/// fixed once sent: setters then throw HttpError. Not movable: the client and any awaiting
/// coroutine refer to it by address (hold it in a unique_ptr to pass it around).
class HttpRequest {
public:
    /// Resumes an awaiting coroutine once the request is done; yields the request itself.
    class Awaiter {
    public:
        explicit Awaiter(HttpRequest& request);
        /// True once the transfer has ended (then the coroutine does not suspend).
        bool await_ready() const;
        /// Parks the coroutine on the request (false: already done, carry on). Throws HttpError
        /// when the request was never sent (nothing would ever resume it) or another coroutine
        /// already awaits it.
        bool await_suspend(std::coroutine_handle<> waiter);
        /// The finished request (the same object that was awaited; the caller still owns it).
        HttpRequest& await_resume() const;

    private:
        HttpRequest& request;
    };

    /// A request on the client; nothing is sent before Send().
    HttpRequest(HttpClient& client, HttpMethod method, std::string url);
    /// Aborts the transfer if it is still running; an awaiting coroutine is not resumed.
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    /// Adds a header. Headers go out in the order first set; setting a name again (names compare
    /// case-insensitively) replaces its value in place. Throws HttpError for a name that is not
    /// an HTTP token or a value with CR, LF or NUL (the value is never quoted in the message).
    void SetHeader(std::string_view name, std::string_view value);
    /// Adds or replaces every header of a block (checked when it was built), in its order, as
    /// SetHeader would one by one; the request keeps its own copy.
    void SetHeaders(const HttpHeaderBlock& block);
    /// Sets the raw body (POST only; the request keeps its own copy). Unless the caller sets a
    /// Content-Type, none is sent: libcurl's habit of labelling every body as a form is dropped.
    void SetBody(std::string bytes);
    /// Sets a form-encoded body (POST only): fields in order, names and values percent-escaped
    /// (unreserved characters kept, space as %20). Adds Content-Type
    /// application/x-www-form-urlencoded unless the caller sets one. An empty form sends an empty body.
    void SetForm(std::vector<std::pair<std::string, std::string>> fields);
    /// Limits the whole request to this many seconds; 0 = no own limit (the client's still apply).
    void SetTimeout(int seconds);
    /// On: the request goes out on a new connection, closed once it ends, so libcurl never sends
    /// it a second time by itself (it does that for a reused connection found dead before any
    /// answer). For requests the server may already have acted on, such as a token rotation;
    /// they cost a connection each. Off by default.
    void SetSendOnce(bool once);
    /// Starts the transfer. Throws HttpError for a malformed or non-http(s) URL, a second Send,
    /// or a client that is gone.
    void Send();

    /// True once the transfer has ended, whatever the result.
    bool IsDone() const;
    /// InProgress until done.
    HttpResult Result() const;
    /// The HTTP status received, 0 when no response arrived.
    long ResponseCode() const;
    /// "" on Success; for ProtocolError the status line ("HTTP/1.1 404 Not Found"); otherwise
    /// libcurl's detailed error text. Owned by the request, valid while it lives.
    const std::string& Error() const;
    /// The whole response body as received, also for error statuses. Owned by the request,
    /// valid while it lives; complete once IsDone().
    const std::string& Body() const;
    /// Hands the response body over to the caller (Body() is empty afterwards), once IsDone().
    std::string TakeBody();
    /// The request body as set (form-encoded for SetForm; "" when none was set). Owned by the
    /// request, valid while it lives; fixed once sent.
    const std::string& RequestBody() const;

    /// Lets a coroutine `co_await request` (see Awaiter).
    Awaiter operator co_await();

private:
    std::unique_ptr<HttpTransfer> transfer;
};

} // namespace Tovra::Engine
