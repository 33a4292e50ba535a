/*
 * Gathers the bytes of HTTP request heads for many connections on one thread, so a slow sender
 * ties up no other thread. Add puts a socket in a locked inbox and wakes the watcher through a
 * pipe; the watcher moves it to its own list, polls, reads, and passes it to the callback once the
 * blank line ending the head has arrived. A socket belongs to the collector from Add until that
 * callback, and is closed here if it fails, stalls or outgrows the limit.
 */
#include "preview/HeadCollector.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace Tovra::Host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view HEAD_TOO_LARGE
    = "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view HEAD_TOO_LATE = "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

bool HasHead(const std::string& bytes) { return bytes.find("\r\n\r\n") != std::string::npos; }

// The short answer goes out only if the socket takes it at once: the collector never waits.
void Shut(socket_t& sock, std::string_view answer = {})
{
    // MSG_NOSIGNAL keeps a peer that has already gone from raising SIGPIPE in the process.
    if (!answer.empty()) ::send(sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    // Also the mark by which Watch finds and erases finished entries.
    sock = INVALID_SOCKET;
}

void Nudge(int fd)
{
    char byte = 0;
    (void)!::write(fd, &byte, 1);
}

} // namespace

HeadCollector::HeadCollector(Settings chosen, std::function<void(Ready)> ready)
    : settings(chosen)
    , onReady(std::move(ready))
{
    int ends[2];
    // Non-blocking on both ends: a full pipe must not stall Add, and the drain loop in Watch ends
    // when the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("preview: no pipe for the connection watcher");
    wakeRead = ends[0];
    wakeWrite = ends[1];
    watcher = std::thread([this] { Watch(); });
}

HeadCollector::~HeadCollector()
{
    Close();
    ::close(wakeRead);
    ::close(wakeWrite);
}

void HeadCollector::Add(socket_t sock, std::string gathered, std::size_t carried)
{
    std::unique_lock lock(mutex);
    // Tested under the same lock that Close takes, so a socket either reaches the inbox before
    // closing or is shut here.
    if (closed) {
        lock.unlock();
        return Shut(sock);
    }
    inbox.push_back({sock, std::move(gathered), carried});
    lock.unlock();
    Nudge(wakeWrite);
}

void HeadCollector::Close()
{
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    Nudge(wakeWrite);
    // Joins the watcher, so this must not be called from the ready callback, which runs on that
    // thread. A second call finds nothing to join.
    if (watcher.joinable()) watcher.join();
}

void HeadCollector::Admit(std::deque<Pending>& list, Ready arriving) const
{
    // Pipelined: the next head may have come in with the request before it.
    if (HasHead(arriving.gathered)) return onReady(std::move(arriving));
    // Turned away here because Gather needs room for at least one byte: a read of length 0 would
    // look like a closed peer.
    if (arriving.gathered.size() >= settings.maxHeadBytes) return Shut(arriving.sock, HEAD_TOO_LARGE);
    // Silent means a connection that has carried a request and sent nothing since. It gets
    // idleTime; a new one or one with a partial head gets headTime.
    bool silent = arriving.carried > 0 && arriving.gathered.empty();
    auto giveUpAt = Clock::now() + (silent ? settings.idleTime : settings.headTime);
    list.push_back({std::move(arriving), giveUpAt, silent});
}

bool HeadCollector::Gather(Pending& pending) const
{
    auto& bytes = pending.ready.gathered;
    char buffer[4096];
    // Capped at the room left, so the gathered bytes never exceed maxHeadBytes.
    auto n = ::recv(pending.ready.sock, buffer, std::min(sizeof(buffer), settings.maxHeadBytes - bytes.size()), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    // Zero means the peer closed its side; below zero is a real error, as the retry cases returned
    // above.
    if (n <= 0) {
        Shut(pending.ready.sock);
        return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The first byte ends the idle wait and starts the head's own deadline. Later bytes do not
    // extend it, so a trickle cannot hold the connection open.
    if (pending.silent) {
        pending.silent = false;
        pending.giveUpAt = Clock::now() + settings.headTime;
    }
    // Checked before the size, so a head that ends exactly at the limit is accepted.
    if (HasHead(bytes)) return true;
    if (bytes.size() >= settings.maxHeadBytes) Shut(pending.ready.sock, HEAD_TOO_LARGE);
    return false;
}

void HeadCollector::Watch()
{
    std::deque<Pending> list;
    std::vector<pollfd> watched;
    for (;;) {
        std::vector<Ready> arrived;
        {
            std::lock_guard lock(mutex);
            if (closed) break;
            // Swapped out so that the callback and the socket work run without the lock, and Add
            // never waits for them.
            arrived.swap(inbox);
        }
        for (auto& ready : arrived) Admit(list, std::move(ready));
        // Over the limit, those longest in the list go first, without an answer.
        for (; list.size() > settings.maxWaiting; list.pop_front()) Shut(list.front().ready.sock);

        auto wakeAt = Clock::now() + std::chrono::seconds(1);
        watched.assign(1, {wakeRead, POLLIN, 0});
        for (const auto& pending : list) {
            watched.push_back({pending.ready.sock, POLLIN, 0});
            wakeAt = std::min(wakeAt, pending.giveUpAt);
        }
        // Rounded up, since rounding down could wake the loop just before a deadline and spin with
        // a wait of 0.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now());
        if (::poll(watched.data(), watched.size(), static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()))) < 0
            && errno != EINTR)
            break;
        if (watched[0].revents) {
            char drain[64];
            while (::read(wakeRead, drain, sizeof(drain)) > 0) {}
        }

        auto now = Clock::now();
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto& pending = list[i];
            // Slot 0 is the wake pipe, so connection i sits at i + 1. This holds because the list
            // is not changed between filling watched and the end of this loop.
            if (watched[i + 1].revents && Gather(pending)) {
                onReady(std::move(pending.ready));
                // Ownership has passed to the callback; marking the entry drops it without closing
                // the socket.
                pending.ready.sock = INVALID_SOCKET;
            } else if (pending.ready.sock != INVALID_SOCKET && now >= pending.giveUpAt) {
                // Idle after a request: an ordinary end of keep-alive, nothing to answer.
                Shut(pending.ready.sock, pending.silent ? "" : HEAD_TOO_LATE);
            }
        }
        // Erased only after the loop, to keep the indexes above aligned.
        std::erase_if(list, [](const Pending& pending) { return pending.ready.sock == INVALID_SOCKET; });
    }
    for (auto& pending : list) Shut(pending.ready.sock);
    std::lock_guard lock(mutex);
    // Sockets added after the last swap never reached the list, so they are closed from the inbox.
    for (auto& ready : inbox) Shut(ready.sock);
    inbox.clear();
}

} // namespace Tovra::Host
