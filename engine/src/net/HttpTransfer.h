#pragma once

#include <tovra/engine/net/HttpHeaderBlock.h>
#include <tovra/engine/net/HttpRequest.h>

#include <curl/curl.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovra::Engine {

class HttpMulti;

/// Everything behind one HttpRequest: its configuration, its libcurl easy handle and header list,
/// the buffers libcurl writes into, the outcome and the coroutine waiting for it.
///
/// Lifecycle: Idle (being configured) -> Running (inside the owner's multi handle) -> Done.
/// The owner (HttpMulti) tracks every transfer from construction on, so either side may go away
/// first: the owner detaches survivors when it dies, and a dying transfer takes itself out of
/// the owner's multi handle, list and resume queue.
class HttpTransfer {
public:
    enum class Stage { Idle, Running, Done };

    /// A transfer registered with its owner; nothing is sent yet.
    HttpTransfer(HttpMulti& owner, HttpMethod method, std::string url);
    /// Leaves the owner (aborting the transfer if it runs) and frees the easy handle.
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // The setters behave exactly as HttpRequest's (which forwards to them) and throw HttpError
    // once the transfer has left Idle.
    /// Adds or replaces (case-insensitively, in place) a header.
    void SetHeader(std::string_view name, std::string_view value);
    /// Adds or replaces every header of a block, in its order.
    void SetHeaders(const HttpHeaderBlock& block);
    /// Sets a raw POST body.
    void SetBody(std::string bytes);
    /// Sets a form-encoded POST body.
    void SetForm(std::vector<std::pair<std::string, std::string>> fields);
    /// Sets the whole-transfer limit in seconds (0 = none).
    void SetTimeout(int seconds);
    /// Sends on a connection of its own that is closed after it (see HttpRequest::SetSendOnce).
    void SetSendOnce(bool once);
    /// Builds the easy handle and hands it to the owner. Throws HttpError (see HttpRequest::Send).
    void Start();

    /// Called by the owner when libcurl reports the transfer finished with this code, or when
    /// the owner took a transfer that IdleFor found idle out of its multi handle.
    void Finish(CURLcode code);
    /// Called by the owner's sweep: whether a running, connected transfer has moved no byte
    /// either way since the sweep that first saw it quiet, `limit` ago (it is then marked
    /// expired). Activity is noted when a sweep sees it, so the limit holds within a sweep.
    bool IdleFor(std::chrono::steady_clock::time_point now, std::chrono::seconds limit);
    /// Called by a dying owner: ends the transfer (if running) as aborted and forgets the owner.
    void Detach();

    /// Hands over the awaiting coroutine (leaving none behind).
    std::coroutine_handle<> TakeWaiter() { return std::exchange(waiter, {}); }
    /// Parks a coroutine on this transfer. Throws HttpError when nothing would resume it.
    void SetWaiter(std::coroutine_handle<> handle);
    /// Whether a coroutine is parked here.
    bool HasWaiter() const { return static_cast<bool>(waiter); }

    /// Where the transfer is in its lifecycle.
    Stage CurrentStage() const { return stage; }
    /// The easy handle while Running (owned by this transfer), else null.
    CURL* Easy() const { return easy; }
    // The outcome, as HttpRequest reports it; strings are owned by this transfer.
    HttpResult Result() const { return result; }
    long ResponseCode() const { return responseCode; }
    const std::string& Error() const { return error; }
    const std::string& Body() const { return responseBody; }
    std::string TakeBody() { return std::exchange(responseBody, std::string()); }
    const std::string& RequestBody() const { return requestBody; }

    // The owner's intrusive list of all its transfers (no allocation per request).
    HttpTransfer* previous = nullptr;
    HttpTransfer* next = nullptr;
    /// Where this transfer waits in the owner's resume queue, so a dying one leaves it at once.
    static constexpr std::size_t NOT_QUEUED = static_cast<std::size_t>(-1);
    std::size_t resumeSlot = NOT_QUEUED;

    /// A request's headers as libcurl reads them. A dying transfer leaves these buffers, emptied,
    /// to its owner for the next transfer, so a steady stream of requests allocates none of them.
    struct HeaderBuffers {
        HttpHeaderBlock own;          // what the caller set, in order
        std::vector<curl_slist> list; // nodes into own's lines and fixed lines; linked in order

        /// Empties the buffers, keeping their room.
        void Clear()
        {
            own.Clear();
            list.clear();
        }
    };

private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnConnected(void* self, char* remoteIp, char* localIp, int remotePort, int localPort);
    void RequireIdle(const char* what) const;
    void CheckUrl();
    void BuildHeaderList();
    void Configure();
    void ConfigureShared();
    void ReleaseEasy();
    // The whole-transfer limit libcurl is given: the request's own or the client's total, the
    // shorter of the two.
    long EffectiveTimeout() const;
    // Whether a timeout that just ended the transfer was the client's total limit.
    bool TotalLimitDecides() const;

    HttpMulti* owner;
    HttpMethod method;
    std::string url;
    std::shared_ptr<CURLU> parsedUrl; // libcurl's reading of url, when the owner keeps one
    HeaderBuffers headers;
    std::string requestBody;
    bool bodyIsForm = false;
    bool bodySet = false;
    long timeoutSeconds = 0;
    bool sendOnce = false;

    CURL* easy = nullptr;
    bool easyPrepared = false; // easy carries the options shared by all the owner's transfers
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Stage stage = Stage::Idle;
    HttpResult result = HttpResult::InProgress;
    long responseCode = 0;
    std::string statusLine;
    std::string error;
    std::string responseBody;
    std::coroutine_handle<> waiter;

    // Kept only while an observer watches this transfer's client (see HttpClient::SetObserver).
    bool observed = false;
    std::uint64_t exchangeId = 0;
    std::chrono::steady_clock::time_point sentAt;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    void Report();

    // The idle limit, kept by the owner's sweep rather than left to libcurl's low-speed check:
    // that one averages over the last few seconds, so after data has flowed it fires about 5 s
    // past the limit. A sweep rather than a progress callback, because libcurl would call that
    // several times per transfer, each reading the clock, on a path where a request costs
    // microseconds.
    bool idleWatch = false;    // armed once connected: connecting has its own limit
    bool activitySeen = false; // a sweep has noted this transfer's activity at least once
    bool dataMoved = false;    // a body or header byte arrived since the last sweep
    bool idleExpired = false;
    bool bodyTooLarge = false; // the response outgrew the client's limit
    curl_off_t lastUploaded = 0;
    std::chrono::steady_clock::time_point lastActivity;
};

} // namespace Tovra::Engine
