// The HTTP layer's per-frame cost: Poll with many transfers parked, and how soon a finished
// transfer's coroutine continues.
#include "../sdk/LoopbackPeer.h"
#include "Median.h"

#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpClientAccess.h>
#include <tovra/engine/net/HttpRequest.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

using namespace Tovra::Engine;
using namespace std::chrono_literals;

namespace {

using Tovra::Bench::Median;

// `done` is asked before the first Poll, so a condition that already holds returns true without
// polling, and once more after the loop, so one met by the last Poll still counts.
bool Pump(HttpClient& client, auto done, std::chrono::milliseconds deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!done() && std::chrono::steady_clock::now() < until) {
        Tovra::Engine::HttpClientAccess::WaitForActivity(client, 5);
        client.Poll();
    }
    return done();
}

// Starts at once, parks at its end; the frame dies with this object.
class Job {
public:
    // With no initial suspend the body runs inside the call up to its first real suspension. The
    // final suspend keeps the finished frame alive for the destructor's destroy(); without it the
    // frame would free itself and leave the handle dangling.
    struct promise_type {
        Job get_return_object() { return Job(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    explicit Job(std::coroutine_handle<promise_type> handle)
        : handle(handle)
    {}
    // Empties the source's handle, so that one Job alone destroys the frame.
    Job(Job&& other) noexcept
        : handle(std::exchange(other.handle, {}))
    {}
    Job& operator=(Job&&) = delete;
    ~Job()
    {
        if (handle) handle.destroy();
    }

private:
    std::coroutine_handle<promise_type> handle;
};

} // namespace

namespace {

// The client's own ends of its connections to `port`, found among this process's descriptors.
std::vector<int> ClientSockets(int port)
{
    std::vector<int> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = 0;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        // getpeername fails for files, pipes and listening sockets, which drops them. A socket
        // accepted on `port` has the client's ephemeral port as its peer, so only the connecting
        // ends match.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
            sockets.push_back(fd);
    }
    return sockets;
}

// Microseconds per call of `work`, over a batch.
template <typename Work> double PerCall(int calls, Work work)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
}

} // namespace

// Poll with `parked` requests waiting for answers that do not come, side by side with the
// kernel's own floor for the same question over the very same sockets: epoll_wait (what Poll
// should cost) and poll() (what it cost while it asked that way). Rounds alternate the three;
// each figure is the median of the rounds, the ratio the median of the rounds' own.
static void BM_HttpPollParkedVersusEpollWait(benchmark::State& state)
{
    const auto parked = static_cast<std::size_t>(state.range(0));
    constexpr int ROUNDS = 15;
    constexpr int CALLS = 2000;
    Tovra::Bench::LoopbackPeer peer("", 2, Tovra::Bench::LoopbackPeer::Mode::Hold);
    HttpClient client;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    std::string url = peer.BaseUrl() + "/parked";
    for (std::size_t i = 0; i < parked; ++i) {
        requests.push_back(std::make_unique<HttpRequest>(client, HttpMethod::Get, url));
        requests.back()->Send();
    }
    if (!Pump(
            client, [&] { return peer.Held() == parked; }, 60s)) {
        state.SkipWithError("the peer never held every request");
        return;
    }
    std::vector<int> sockets = ClientSockets(peer.Port());
    // The two kernel references must watch exactly one socket per parked request, or the ratio
    // would compare different amounts of work.
    if (sockets.size() != parked) {
        state.SkipWithError("the client's sockets were not found");
        return;
    }
    int poller = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<pollfd> polled;
    for (int socket : sockets) {
        epoll_event watch{EPOLLIN, {.fd = socket}};
        ::epoll_ctl(poller, EPOLL_CTL_ADD, socket, &watch);
        polled.push_back(pollfd{socket, POLLIN, 0});
    }
    // epoll_wait refuses a maxevents of zero, so with nothing parked the buffer still has one
    // slot; otherwise that case would time a failing call.
    std::vector<epoll_event> events(std::max<std::size_t>(parked, 1));

    std::vector<double> pollUs, epollUs, syscallUs, ratios;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            double engine = PerCall(CALLS, [&] { client.Poll(); });
            // A zero timeout makes both kernel calls return at once, so they time the question and
            // not a wait.
            double epoll = PerCall(CALLS, [&] { benchmark::DoNotOptimize(::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 0)); });
            double plain = PerCall(CALLS, [&] { benchmark::DoNotOptimize(::poll(polled.data(), polled.size(), 0)); });
            pollUs.push_back(engine);
            epollUs.push_back(epoll);
            syscallUs.push_back(plain);
            // Dividing within the round pairs figures taken close together. It is not the ratio of
            // the medians: rounds of 2/1, 6/2 and 5/5 give ratios 2, 3 and 1, median 2, while the
            // medians 5 and 2 would give 2.5.
            ratios.push_back(engine / epoll);
        }
    }
    ::close(poller);
    // Checked after the rounds: had a transfer ended meanwhile, Poll would have been timed with
    // fewer than `parked`.
    if (client.ActiveCount() != parked) state.SkipWithError("transfers ended while they should have been parked");
    state.counters["parked"] = static_cast<double>(parked);
    state.counters["poll_us"] = Median(pollUs);
    state.counters["epoll_wait_us"] = Median(epollUs);
    state.counters["poll()_us"] = Median(syscallUs);
    state.counters["vs_epoll_wait"] = Median(ratios);
}
BENCHMARK(BM_HttpPollParkedVersusEpollWait)->Arg(0)->Arg(16)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// Counts the frames between the one in which a request first reads as done and the one in which
// the coroutine awaiting it runs on. Zero means that the same Poll did both.
static void BM_HttpContinuationSameFrame(benchmark::State& state)
{
    Tovra::Bench::LoopbackPeer peer("fast");
    HttpClient client;
    std::string url = peer.BaseUrl() + "/fast";
    long extraFrames = 0;
    long framesToComplete = 0;
    for (auto _ : state) {
        long frame = 0;
        long doneFrame = -1;
        long resumedFrame = -1;
        HttpRequest request(client, HttpMethod::Get, url);
        request.Send();
        // The lambda object dies at the end of this statement while its coroutine lives on, so
        // everything comes in as parameters; captures would dangle. The references stay valid
        // because `job` is declared after what they name and is destroyed first.
        Job job = [](HttpRequest& request, const long& frame, long& resumedFrame) -> Job {
            co_await request;
            resumedFrame = frame;
        }(request, frame, resumedFrame);
        auto until = std::chrono::steady_clock::now() + 10s;
        while (resumedFrame < 0 && std::chrono::steady_clock::now() < until) {
            ++frame;
            Tovra::Engine::HttpClientAccess::WaitForActivity(client, 5);
            client.Poll();
            // Read after Poll in the same pass. Done and resumed both in frame 3 adds 3 - 3 = 0;
            // resumed one frame later adds 4 - 3 = 1.
            if (doneFrame < 0 && request.IsDone()) doneFrame = frame;
        }
        if (resumedFrame < 0 || doneFrame < 0 || request.Result() != HttpResult::Success) {
            state.SkipWithError("the request or its continuation never finished");
            break;
        }
        extraFrames += resumedFrame - doneFrame;
        framesToComplete += doneFrame;
    }
    // A sum over all iterations, not an average, so a single late continuation among thousands
    // still shows as 1.
    state.counters["extra_frames"] = static_cast<double>(extraFrames);
    state.counters["frames_to_complete"] = benchmark::Counter(static_cast<double>(framesToComplete), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HttpContinuationSameFrame)->Unit(benchmark::kMicrosecond);
