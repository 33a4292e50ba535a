#pragma once

#include "net/HttpTransfer.h"
#include "net/SocketWaiter.h"

#include <tovra/engine/net/HttpClient.h>

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovra::Engine {

/// The machinery behind HttpClient: one libcurl multi handle driven through libcurl's socket API.
///
/// libcurl tells us, through OnSocket, which sockets it wants watched for what, and through
/// OnTimer when it next wants to run on its own. We keep those in a SocketWaiter (an epoll set
/// on Linux) and one deadline. A Poll then costs one look at the ready sockets (timeout 0) plus
/// a socket action per ready socket (and one for a due timer) rather than a curl_multi_perform
/// that walks every transfer. Finished transfers are completed first and their waiters resumed afterwards, so a
/// waiter that destroys other transfers (which null themselves out of the resume queue) or
/// starts new ones never runs inside libcurl.
class HttpMulti {
public:
    /// Throws HttpError for negative limits or a multi handle libcurl cannot make.
    explicit HttpMulti(HttpClientOptions options);

    /// An easy handle for a new transfer: a recycled one when there is one (creating a handle
    /// costs more than resetting one), else a new one; null when libcurl cannot make one.
    /// `prepared` tells whether the handle already carries the options every transfer of this
    /// multi sets alike (see HttpTransfer::Configure).
    CURL* TakeEasy(bool& prepared);
    /// Takes back a handle that is in no multi handle any more: kept for reuse (the next transfer
    /// sets every option of its own again), or freed when it is not `prepared` or as many are
    /// kept as were in flight at once at the height of the recent load (and at least
    /// MIN_IDLE_EASY_HANDLES; see ShrinkPool): a steady load then never makes a handle.
    void RecycleEasy(CURL* easy, bool prepared);

    /// Gives a new transfer the header buffers a dead one left, when there are any.
    void TakeHeaderBuffers(HttpTransfer::HeaderBuffers& buffers);
    /// Keeps a dying transfer's header buffers for the next transfer, as many as handles are kept
    /// (see RecycleEasy); the rest are freed.
    void KeepHeaderBuffers(HttpTransfer::HeaderBuffers buffers);

    /// libcurl's reading of a URL that already passed a transfer's check (see
    /// HttpTransfer::Start), shared with the transfers that send to it; null when this exact
    /// text is not among the last few checked.
    std::shared_ptr<CURLU> CheckedUrl(const std::string& url) const;
    /// Remembers a URL that passed the check, with libcurl's reading of it (which a transfer
    /// hands to libcurl instead of the text it would parse again): a client mostly sends to the
    /// same few URLs. Yields the reading, null when libcurl has none to keep.
    std::shared_ptr<CURLU> RememberCheckedUrl(const std::string& url);
    /// Detaches every transfer still alive (running ones end as aborted) and frees the handle.
    ~HttpMulti();
    HttpMulti(const HttpMulti&) = delete;
    HttpMulti& operator=(const HttpMulti&) = delete;

    /// The limits every transfer of this multi applies (owned by it).
    const HttpClientOptions& Options() const { return options; }

    /// A new transfer joins the list of transfers this multi must outlive or detach.
    void Register(HttpTransfer& transfer);
    /// A dying transfer leaves: out of the multi handle, the list and the resume queue.
    void Unregister(HttpTransfer& transfer);
    /// Starts a configured transfer. Throws HttpError when libcurl refuses it.
    void Add(HttpTransfer& transfer);

    /// See HttpClient::Poll.
    void Poll();
    /// See HttpClient::WaitForActivity.
    bool WaitForActivity(int timeoutMs);
    /// Transfers inside the multi handle.
    std::size_t ActiveCount() const { return active; }
    /// See HttpClient::PooledHandleCount.
    std::size_t PooledHandleCount() const { return idleEasy.size(); }

    /// libcurl's word that a connection's socket was just made (its CURLOPT_SOCKOPTFUNCTION, with
    /// this multi as the data): the waiter adopts it (see SocketWaiter::Adopt).
    static int OnSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose);
    /// Closes a connection's socket for libcurl (its CURLOPT_CLOSESOCKETFUNCTION, with this multi
    /// as the data), telling the waiter first.
    static int OnSocketClosing(void* self, curl_socket_t socket);

    /// See HttpClient::SetObserver.
    void SetObserver(std::shared_ptr<HttpObserver> newObserver) { observer = std::move(newObserver); }
    /// The observer, or null; shared.
    const std::shared_ptr<HttpObserver>& Observer() const { return observer; }
    /// The id of the next observed exchange.
    std::uint64_t NextExchangeId() { return ++exchanges; }

private:
    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int OnTimer(CURLM* multi, long timeoutMs, void* self);
    bool TimerDue(std::chrono::steady_clock::time_point now) const;
    void Drive();
    bool DriveOnce();
    static constexpr int MAX_ROUNDS_PER_POLL = 2;
    static constexpr std::size_t MIN_IDLE_EASY_HANDLES = 32;
    void CollectFinished();
    void SweepIdle();
    void ShrinkPool();
    // How many Polls (frames, about a minute at 60 a second) a burst's handles are kept for
    // before the pool shrinks to what the last such while needed.
    static constexpr unsigned POOL_CHECK_POLLS = 3600;
    // How often the idle limit is checked: the precision of the limit, and how often a waiting
    // client wakes while a transfer with the limit is in flight.
    static constexpr std::chrono::milliseconds IDLE_SWEEP_INTERVAL{250};
    void QueueResume(HttpTransfer& transfer);
    void ResumeWaiters(const bool& destroyed);

    HttpClientOptions options;
    CURLM* multi = nullptr;

    std::unique_ptr<SocketWaiter> sockets;
    std::vector<SocketWaiter::Ready> ready;
    bool readyFromWait = false; // ready holds what WaitForActivity's wait found, not acted on yet
    bool timerArmed = false;
    std::chrono::steady_clock::time_point timerDue;
    std::chrono::steady_clock::time_point nextIdleSweep;
    std::chrono::steady_clock::time_point drivenAt; // when the last drive round asked the time

    std::vector<HttpTransfer*> resumeQueue;                // entries are nulled when their transfer dies (see HttpTransfer::resumeSlot)
    std::vector<CURL*> idleEasy;                           // finished handles, reset, for the next requests
    std::vector<HttpTransfer::HeaderBuffers> spareHeaders; // emptied, for the next requests
    HttpTransfer* first = nullptr;
    std::size_t active = 0;
    std::size_t peakActive = 0;
    std::size_t recentPeak = 0; // the most in flight at once since the pool was last checked
    unsigned pollsSincePoolCheck = 0;
    struct CheckedUrlEntry {
        std::string url;
        std::shared_ptr<CURLU> handle;
    };
    static constexpr std::size_t CHECKED_URLS = 4;
    std::array<CheckedUrlEntry, CHECKED_URLS> checkedUrls; // replaced in turn
    std::size_t nextCheckedUrl = 0;
    bool polling = false;
    std::shared_ptr<HttpObserver> observer;
    std::uint64_t exchanges = 0;
    bool* destroyedFlag = nullptr; // set during Poll: lets a waiter destroy the client safely
};

} // namespace Tovra::Engine
