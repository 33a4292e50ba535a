// The HTTP layer's per-frame cost: Poll with many transfers parked, and how soon a finished
// transfer's coroutine continues.
#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

using namespace Tovra::Engine;
using namespace std::chrono_literals;

namespace {

// A loopback httplib server with a handler that holds every answer until released, plus a fast
// one. Release happens before stop so teardown never waits on a parked handler.
class HoldingServer {
public:
    explicit HoldingServer(std::size_t threads)
    {
        // Each parked /hold request occupies a pool thread until release, so threads must be at
        // least the number of requests meant to be held together, or Held never reaches it.
        // httplib takes ownership of the returned pool.
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server.set_keep_alive_timeout(1);
        server.set_keep_alive_max_count(1000000);
        server.set_tcp_nodelay(true);
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            // Counts arrivals and never goes down, even after an answer. The wait below returns at
            // once when released is already set; otherwise its 120 s limit ends it.
            ++held;
            changed.notify_all();
            changed.wait_for(lock, 120s, [&] { return released; });
            res.set_content("late", "text/plain");
        });
        server.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("fast", "text/plain"); });
        port = server.bind_to_any_port("127.0.0.1");
        // The bind has already put the socket into the listening state, so this second listen just
        // changes its backlog. It has to follow the bind, which sets svr_sock_.
        server.WidenBacklog();
        // The constructor returns only once the server runs: stop acts on a running server, so an
        // earlier stop could leave the destructor's join waiting.
        listener = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~HoldingServer()
    {
        Release();
        server.stop();
        listener.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::size_t Held()
    {
        std::lock_guard lock(mutex);
        return held;
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        // Never reset, so later /hold requests are answered at once, and the destructor can call
        // this again after a benchmark has.
        released = true;
        changed.notify_all();
    }

private:
    // httplib listens with a backlog of 5; 256 simultaneous connects overflow it and the
    // dropped handshakes then crawl back through SYN retransmits for seconds.
    struct Server : httplib::Server {
        void WidenBacklog() { ::listen(svr_sock_, 1024); }
    };
    Server server;
    int port = 0;
    std::thread listener;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
    bool released = false;
};

// Alternates waiting and polling until done holds or the deadline passes. The condition is tested
// before the first poll and once more at the end, so a transfer finished by the last Poll still
// counts.
bool Pump(HttpClient& client, auto done, std::chrono::milliseconds deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!done() && std::chrono::steady_clock::now() < until) {
        client.WaitForActivity(5);
        client.Poll();
    }
    return done();
}

// Starts at once, parks at its end; the frame dies with this object.
class Job {
public:
    struct promise_type {
        Job get_return_object() { return Job(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Keeps the frame alive after the body ends, so the destructor has a valid frame to
        // destroy; with suspend_never the frame would free itself and then be destroyed a second
        // time.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    explicit Job(std::coroutine_handle<promise_type> handle)
        : handle(handle)
    {}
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

static void BM_HttpPoll256InFlight(benchmark::State& state)
{
    constexpr std::size_t IN_FLIGHT = 256;
    HoldingServer server(IN_FLIGHT + 44);
    HttpClient client;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    for (std::size_t i = 0; i < IN_FLIGHT; ++i) {
        requests.push_back(std::make_unique<HttpRequest>(client, HttpMethod::Get, server.Url("/hold")));
        requests.back()->Send();
    }
    // Every transfer connected, sent, and now only waiting for its answer.
    if (!Pump(
            client, [&] { return server.Held() == IN_FLIGHT; }, 60s)) {
        state.SkipWithError("the server never held every request");
        return;
    }

    std::vector<double> samples;
    // Room for 1,048,576 samples up front, so recording never reallocates; once full, later polls
    // go unrecorded and the statistics describe the earlier ones.
    samples.reserve(1 << 20);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        client.Poll();
        auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // Read before Release, which lets the transfers end; a lower count means some ended during the
    // measurement.
    std::size_t stillInFlight = client.ActiveCount();

    server.Release();
    bool finished = Pump(
        client, [&] { return client.ActiveCount() == 0; }, 30s);
    if (stillInFlight != IN_FLIGHT) state.SkipWithError("transfers ended while they should have been parked");
    else if (!finished) state.SkipWithError("released transfers did not finish");

    std::sort(samples.begin(), samples.end());
    double mean = samples.empty() ? 0 : std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    state.counters["in_flight"] = static_cast<double>(stillInFlight);
    state.counters["mean_us"] = mean;
    state.counters["median_us"] = samples.empty() ? 0 : samples[samples.size() / 2];
    // An index into the sorted samples: with 1,000 of them the median is element 500 and this is
    // element 990.
    state.counters["p99_us"] = samples.empty() ? 0 : samples[samples.size() * 99 / 100];
}
BENCHMARK(BM_HttpPoll256InFlight)->Unit(benchmark::kMicrosecond);

static void BM_HttpContinuationSameFrame(benchmark::State& state)
{
    HoldingServer server(8);
    HttpClient client;
    std::string url = server.Url("/fast");
    long extraFrames = 0;
    long framesToComplete = 0;
    for (auto _ : state) {
        long frame = 0;
        long doneFrame = -1;
        long resumedFrame = -1;
        HttpRequest request(client, HttpMethod::Get, url);
        request.Send();
        // The lambda object dies at the end of this statement while the coroutine lives on, so its
        // state comes in as reference parameters, not captures. The job is declared after the
        // variables it refers to and is therefore destroyed before them, even if still suspended
        // after a timeout.
        Job job = [](HttpRequest& request, const long& frame, long& resumedFrame) -> Job {
            co_await request;
            resumedFrame = frame;
        }(request, frame, resumedFrame);
        auto until = std::chrono::steady_clock::now() + 10s;
        while (resumedFrame < 0 && std::chrono::steady_clock::now() < until) {
            ++frame;
            client.WaitForActivity(5);
            client.Poll();
            // Checked after Poll with the same frame number the coroutine saw during it: finishing
            // and resuming in one Poll adds 0, finishing in frame 3 and resuming in frame 4 adds
            // 1.
            if (doneFrame < 0 && request.IsDone()) doneFrame = frame;
        }
        if (resumedFrame < 0 || doneFrame < 0 || request.Result() != HttpResult::Success) {
            state.SkipWithError("the request or its continuation never finished");
            break;
        }
        extraFrames += resumedFrame - doneFrame;
        framesToComplete += doneFrame;
    }
    // A sum over the iterations, not an average, so a single late continuation shows.
    state.counters["extra_frames"] = static_cast<double>(extraFrames);
    state.counters["frames_to_complete"] = benchmark::Counter(static_cast<double>(framesToComplete), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HttpContinuationSameFrame)->Unit(benchmark::kMicrosecond);
