#include "net/HttpMulti.h"

#include "net/CurlGlobal.h"
#include "net/HttpTransfer.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpError.h>

#include <unistd.h>

#include <algorithm>
#include <string>

namespace Tovra::Engine {

namespace {

void ReportMultiError(CURLMcode status)
{
    if (status != CURLM_OK) Log::Error(std::string("HttpClient: libcurl multi handle failed: ") + curl_multi_strerror(status));
}

} // namespace

HttpMulti::HttpMulti(HttpClientOptions chosen)
    : options(std::move(chosen))
{
    if (options.connectTimeoutSeconds < 0 || options.idleTimeoutSeconds < 0 || options.totalTimeoutSeconds < 0) throw HttpError("HttpClient: timeouts must not be negative");
    CurlGlobal::Ensure();
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (!(version->features & CURL_VERSION_ASYNCHDNS))
        Log::Warning("HttpClient: this libcurl resolves names synchronously; a slow DNS server will stall frames");

    sockets = SocketWaiter::Create();
    multi = curl_multi_init();
    if (!multi) throw HttpError("HttpClient: libcurl could not create a multi handle");
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpMulti::OnSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, static_cast<void*>(this));
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpMulti::OnTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, static_cast<void*>(this));
}

HttpMulti::~HttpMulti()
{
    if (destroyedFlag) *destroyedFlag = true;
    for (HttpTransfer* transfer = first; transfer;) {
        HttpTransfer* following = transfer->next;
        if (transfer->CurrentStage() == HttpTransfer::Stage::Running && transfer->Easy()) curl_multi_remove_handle(multi, transfer->Easy());
        transfer->previous = transfer->next = nullptr;
        transfer->Detach();
        transfer = following;
    }
    first = nullptr;
    active = 0;
    for (CURL* easy : idleEasy) curl_easy_cleanup(easy);
    idleEasy.clear();
    curl_multi_cleanup(multi);
}

CURL* HttpMulti::TakeEasy(bool& prepared)
{
    prepared = !idleEasy.empty();
    if (idleEasy.empty()) return curl_easy_init();
    CURL* easy = idleEasy.back();
    idleEasy.pop_back();
    return easy;
}

void HttpMulti::RecycleEasy(CURL* easy, bool prepared)
{
    if (!prepared || idleEasy.size() >= std::max(MIN_IDLE_EASY_HANDLES, peakActive)) {
        curl_easy_cleanup(easy);
        return;
    }
    // Not curl_easy_reset: it also throws away the handle's buffers, which the next request would
    // allocate again. Nothing of one request leaks into the next because HttpTransfer::Configure
    // sets every option of a request's own on every request, including the ones it leaves at a
    // default; the rest are the same for every transfer of this multi.
    idleEasy.push_back(easy);
}

std::shared_ptr<CURLU> HttpMulti::CheckedUrl(const std::string& url) const
{
    if (url.empty()) return nullptr;
    for (const CheckedUrlEntry& entry : checkedUrls)
        if (entry.handle && entry.url == url) return entry.handle;
    return nullptr;
}

std::shared_ptr<CURLU> HttpMulti::RememberCheckedUrl(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (!parsed) return nullptr;
    std::shared_ptr<CURLU> handle(parsed, curl_url_cleanup);
    // The same reading libcurl gives a URL set as text (it then guesses no scheme: ours has one),
    // with the path kept as the caller escaped it: "." and ".." segments are not folded away.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK) return nullptr;
    CheckedUrlEntry& slot = checkedUrls[nextCheckedUrl];
    nextCheckedUrl = (nextCheckedUrl + 1) % CHECKED_URLS;
    slot.url = url;
    slot.handle = handle;
    return handle;
}

void HttpMulti::ShrinkPool()
{
    // A burst leaves as many handles (each with its buffers and caches, some 20 KB) as were in
    // flight at its height. Once a while has passed without such a height, keep what the while
    // needed: a steady load keeps its handles, and a finished burst gives its memory back.
    pollsSincePoolCheck = 0;
    std::size_t keep = std::max(MIN_IDLE_EASY_HANDLES, recentPeak);
    recentPeak = active;
    peakActive = std::min(peakActive, keep);
    while (idleEasy.size() > keep) {
        curl_easy_cleanup(idleEasy.back());
        idleEasy.pop_back();
    }
    if (spareHeaders.size() > keep) spareHeaders.resize(keep);
}

void HttpMulti::TakeHeaderBuffers(HttpTransfer::HeaderBuffers& buffers)
{
    if (spareHeaders.empty()) return;
    buffers = std::move(spareHeaders.back());
    spareHeaders.pop_back();
}

void HttpMulti::KeepHeaderBuffers(HttpTransfer::HeaderBuffers buffers)
{
    if (spareHeaders.size() >= std::max(MIN_IDLE_EASY_HANDLES, peakActive)) return;
    buffers.Clear();
    try {
        spareHeaders.push_back(std::move(buffers));
    } catch (...) {
        // Out of memory: the buffers are freed instead of kept, which costs nothing but speed.
    }
}

void HttpMulti::Register(HttpTransfer& transfer)
{
    transfer.previous = nullptr;
    transfer.next = first;
    if (first) first->previous = &transfer;
    first = &transfer;
}

void HttpMulti::Unregister(HttpTransfer& transfer)
{
    if (transfer.CurrentStage() == HttpTransfer::Stage::Running && transfer.Easy()) {
        ReportMultiError(curl_multi_remove_handle(multi, transfer.Easy()));
        --active;
    }
    if (transfer.resumeSlot != HttpTransfer::NOT_QUEUED) {
        resumeQueue[transfer.resumeSlot] = nullptr;
        transfer.resumeSlot = HttpTransfer::NOT_QUEUED;
    }
    if (transfer.previous) transfer.previous->next = transfer.next;
    else first = transfer.next;
    if (transfer.next) transfer.next->previous = transfer.previous;
    transfer.previous = transfer.next = nullptr;
}

void HttpMulti::Add(HttpTransfer& transfer)
{
    CURLMcode status = curl_multi_add_handle(multi, transfer.Easy());
    if (status != CURLM_OK) throw HttpError(std::string("HttpRequest::Send: libcurl refused the transfer: ") + curl_multi_strerror(status));
    ++active;
    peakActive = std::max(peakActive, active);
    recentPeak = std::max(recentPeak, active);
}

int HttpMulti::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* owner = static_cast<HttpMulti*>(self);
    try {
        SocketWaiter& sockets = *owner->sockets;
        switch (what) {
        case CURL_POLL_IN: sockets.Watch(socket, SocketWaiter::IN); break;
        case CURL_POLL_OUT: sockets.Watch(socket, SocketWaiter::OUT); break;
        case CURL_POLL_INOUT: sockets.Watch(socket, SocketWaiter::IN | SocketWaiter::OUT); break;
        case CURL_POLL_REMOVE: sockets.Unwatch(socket); break;
        default: break;
        }
    } catch (...) {
        return -1; // out of memory or descriptors: libcurl fails the transfers instead of us losing a socket
    }
    return 0;
}

int HttpMulti::OnSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) static_cast<HttpMulti*>(self)->sockets->Adopt(socket);
    return CURL_SOCKOPT_OK;
}

int HttpMulti::OnSocketClosing(void* self, curl_socket_t socket)
{
    static_cast<HttpMulti*>(self)->sockets->Closing(socket);
    return ::close(socket);
}

int HttpMulti::OnTimer(CURLM*, long timeoutMs, void* self)
{
    auto* owner = static_cast<HttpMulti*>(self);
    if (timeoutMs < 0) {
        owner->timerArmed = false;
    } else {
        owner->timerArmed = true;
        owner->timerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    return 0;
}

bool HttpMulti::TimerDue(std::chrono::steady_clock::time_point now) const { return timerArmed && now >= timerDue; }

void HttpMulti::Poll()
{
    if (polling) return;
    if (++pollsSincePoolCheck >= POOL_CHECK_POLLS) ShrinkPool();
    if (active == 0 && resumeQueue.empty()) return;

    bool destroyed = false;
    polling = true;
    destroyedFlag = &destroyed;
    try {
        if (active > 0) {
            Drive();
            CollectFinished();
            SweepIdle();
        }
        ResumeWaiters(destroyed);
    } catch (...) {
        if (!destroyed) {
            polling = false;
            destroyedFlag = nullptr;
        }
        throw;
    }
    if (destroyed) return;
    polling = false;
    destroyedFlag = nullptr;
}

void HttpMulti::Drive()
{
    // Two rounds, because one step often makes the next one ready at once (a loopback connect
    // completes, then the request can be written): serving it in this frame saves a frame of
    // latency. More rounds cost a busy client throughput: each finds only the few answers that
    // arrived meanwhile, while the waiters resumed at the end of Poll cannot send their next
    // requests until it returns. A round in which nothing was ready ends the loop, so a quiet
    // frame costs one look at the sockets.
    for (int round = 0; round < MAX_ROUNDS_PER_POLL; ++round)
        if (!DriveOnce()) break;
}

bool HttpMulti::DriveOnce()
{
    int running = 0;
    bool acted = false;
    if (sockets->Count() > 0) {
        // A wait just before this Poll already asked the kernel; asking again would find the same.
        if (!std::exchange(readyFromWait, false)) sockets->Wait(0, ready);
        if (!ready.empty()) {
            acted = true;
            // Each socket action may make libcurl watch or drop sockets, which leaves this list
            // alone; a socket dropped meanwhile is one libcurl ignores.
            for (const SocketWaiter::Ready& socket : ready)
                ReportMultiError(curl_multi_socket_action(multi, socket.socket, socket.events, &running));
        }
    }
    // After the sockets, so a timer libcurl just set to "now" is served in this same Poll.
    drivenAt = std::chrono::steady_clock::now();
    if (TimerDue(drivenAt)) {
        acted = true;
        timerArmed = false;
        ReportMultiError(curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running));
    }
    return acted && active > 0;
}

void HttpMulti::CollectFinished()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode code = message->data.result;
        void* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        auto* transfer = static_cast<HttpTransfer*>(owner);
        // The message dies with the removal; everything needed was copied above.
        ReportMultiError(curl_multi_remove_handle(multi, easy));
        --active;
        transfer->Finish(code);
        if (transfer->HasWaiter()) QueueResume(*transfer);
    }
}

void HttpMulti::SweepIdle()
{
    if (options.idleTimeoutSeconds <= 0 || active == 0) return;
    // The time the drive just read: close enough for a limit kept to a quarter second.
    std::chrono::steady_clock::time_point now = drivenAt;
    if (now < nextIdleSweep) return;
    nextIdleSweep = now + IDLE_SWEEP_INTERVAL;
    std::chrono::seconds limit(options.idleTimeoutSeconds);
    for (HttpTransfer* transfer = first; transfer;) {
        if (!transfer->IdleFor(now, limit)) {
            transfer = transfer->next;
            continue;
        }
        // Out of the multi handle first: libcurl then closes the connection, which is in an
        // unknown state, instead of reusing it.
        ReportMultiError(curl_multi_remove_handle(multi, transfer->Easy()));
        --active;
        transfer->Finish(CURLE_OPERATION_TIMEDOUT);
        if (transfer->HasWaiter()) QueueResume(*transfer);
        // From the start again: Finish tells the observer, which may have started or ended
        // requests meanwhile. The one just ended no longer runs, so the scan moves on.
        transfer = first;
    }
}

void HttpMulti::QueueResume(HttpTransfer& transfer)
{
    if (transfer.resumeSlot != HttpTransfer::NOT_QUEUED) return; // queued already
    resumeQueue.push_back(&transfer);
    transfer.resumeSlot = resumeQueue.size() - 1;
}

void HttpMulti::ResumeWaiters(const bool& destroyed)
{
    std::size_t index = 0;
    try {
        for (; index < resumeQueue.size(); ++index) {
            HttpTransfer* transfer = std::exchange(resumeQueue[index], nullptr);
            if (!transfer) continue; // destroyed by an earlier waiter
            transfer->resumeSlot = HttpTransfer::NOT_QUEUED;
            if (std::coroutine_handle<> waiter = transfer->TakeWaiter()) waiter.resume();
            if (destroyed) return; // a waiter destroyed the client; touch nothing
        }
    } catch (...) {
        // Waiters after the one that threw stay queued for the next Poll.
        if (!destroyed) {
            resumeQueue.erase(resumeQueue.begin(), resumeQueue.begin() + static_cast<std::ptrdiff_t>(index + 1));
            for (std::size_t slot = 0; slot < resumeQueue.size(); ++slot)
                if (resumeQueue[slot]) resumeQueue[slot]->resumeSlot = slot;
        }
        throw;
    }
    resumeQueue.clear();
}

bool HttpMulti::WaitForActivity(int timeoutMs)
{
    if (!resumeQueue.empty()) return true;
    int wait = std::max(timeoutMs, 0);
    auto now = std::chrono::steady_clock::now();
    auto wakeBy = [&](std::chrono::steady_clock::time_point due) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        if (left < wait) wait = static_cast<int>(std::max<decltype(left)>(left, 0));
    };
    if (timerArmed) {
        if (now >= timerDue) return true;
        wakeBy(timerDue);
    }
    // The idle sweep has no socket or libcurl timer of its own to wake a waiting client.
    if (options.idleTimeoutSeconds > 0 && active > 0) {
        if (now >= nextIdleSweep) return true;
        wakeBy(nextIdleSweep);
    }
    sockets->Wait(wait, ready);
    readyFromWait = !ready.empty();
    if (readyFromWait) return true;
    return TimerDue(std::chrono::steady_clock::now());
}

} // namespace Tovra::Engine
