// Checkout-link requests through the SDK, side by side in one process with the same request
// bytes sent by plain libcurl, against the same light loopback peer: a sliding window of 64 or
// 256 in flight (a finished request makes room for the next), 10,000 requests per client and
// round; the answer is the two-field link, or six string fields with three more headers.
//
// The yardstick is a careful libcurl client: one multi handle and 64 easy handles that keep
// their options and header list from one request to the next. Beside it stand the two clients
// a user might write instead: a new easy handle (and header list) per request on a shared multi
// handle, and a new connection per request. The figures that matter are the ratios.
#include "../engine/AllocationCounter.h"
#include "../engine/Median.h"
#include "LoopbackPeer.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/ManualFrameClock.h>
#include <tovra/engine/net/HttpClientAccess.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace Tovra;
using Core::TovraCheckout;

namespace {

using Tovra::Bench::Median;

// SDK_BENCH_REQUESTS=N runs N per client and round instead: a few hundred are enough to count
// instructions under callgrind, where 10,000 take too long. The warm-up stays as it is, so the
// connections are open before any measured round.
int RequestsPerRound()
{
    const char* chosen = std::getenv("SDK_BENCH_REQUESTS");
    int requests = chosen ? std::atoi(chosen) : 0;
    return requests > 0 ? requests : 10000;
}
const int REQUESTS = RequestsPerRound();
constexpr int WARM_UP_REQUESTS = 1000;
constexpr int ROUNDS = 7;
constexpr const char* PATH = "/sdk/server/checkout_links/generate_quick_pay_url";
constexpr const char* ANSWER = R"({"url":"https://pay.example.com/checkout/chk_1234567890","id":"chk_1234567890"})";
// What a fuller backend answers: four more string fields the SDK reads past, and three more headers.
constexpr const char* SIX_FIELD_ANSWER
    = R"({"url":"https://pay.example.com/checkout/chk_1234567890","id":"chk_1234567890","status":"created",)"
      R"("currency":"USD","expiresAt":"2027-01-01T00:15:00Z","shopHandle":"demo-shop"})";
constexpr const char* THREE_HEADERS
    = "Cache-Control: no-store\r\nX-Request-Id: 5f0c2a9e-1b7d-4c3e-9a61-2d8e4f7b0c13\r\nDate: Fri, 01 Jan 2027 00:00:00 GMT\r\n";

double ProcessCpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

// A data folder of the run's own, gone with it.
struct DataDir {
    DataDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovra-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~DataDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// What one client did in one run; CPU is the whole process's less the peer's.
struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    double allocations = 0;
    double requests = 0;
    double peerCpuSeconds = 0;

    void Add(const Figures& other)
    {
        seconds += other.seconds;
        cpuSeconds += other.cpuSeconds;
        allocations += other.allocations;
        requests += other.requests;
        peerCpuSeconds += other.peerCpuSeconds;
    }
    double PerSecond() const { return requests / seconds; }
    double CpuMicroseconds() const { return cpuSeconds / requests * 1e6; }
    double Allocations() const { return allocations / requests; }
};

// Not inlined, so that a profile (callgrind's --toggle-collect) can pick out one client's rounds.
template <class Run> [[gnu::noinline]] Figures Measure(Bench::LoopbackPeer& peer, int requests, Run&& run)
{
    double peerCpu = peer.CpuSeconds();
    double cpu = ProcessCpuSeconds();
    std::uint64_t allocations = Bench::AllocationCount();
    auto start = std::chrono::steady_clock::now();
    run(requests);
    Figures figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.allocations = static_cast<double>(Bench::AllocationCount() - allocations);
    figures.peerCpuSeconds = peer.CpuSeconds() - peerCpu;
    figures.cpuSeconds = ProcessCpuSeconds() - cpu - figures.peerCpuSeconds;
    figures.requests = requests;
    return figures;
}

// The SDK on the engine's frame loop: tick as soon as the HTTP client has something to do.
class SdkClient {
public:
    SdkClient(const std::string& root, int inFlight)
        : inFlight(inFlight)
    {
        Engine::Log::SetConsoleEnabled(false);
        Engine::EngineOptions options;
        options.frameClock = std::make_unique<Engine::ManualFrameClock>(1.0 / 60.0);
        options.settings.Set("api.root_url", root);
        options.settings.Set("api.root_url_test", root);
        options.settings.Set("storage.directory", dataDir.path.string());
        engine = std::make_unique<Engine::Engine>(std::move(options));
        item.id = "barrel_of_potions";
        item.pricePerItem = "4.99";
        item.quantity = 1;
        item.name = "Barrel of Potions";
        item.description = "25 potions";
    }

    void Run(int requests)
    {
        std::vector<std::optional<Engine::Task<TovraCheckout::CheckoutLink>>> slots(static_cast<std::size_t>(inFlight));
        int started = 0, finished = 0;
        for (auto& slot : slots)
            if (started < requests) slot.emplace(Call()), ++started;
        while (finished < requests) {
            Tovra::Engine::HttpClientAccess::WaitForActivity(engine->GetHttp(), 1000);
            engine->Tick();
            for (auto& slot : slots) {
                if (!slot || !slot->IsDone()) continue;
                if (!slot->Get().first) throw std::runtime_error("the SDK call yielded no URL");
                ++finished;
                slot.reset();
                if (started < requests) slot.emplace(Call()), ++started;
            }
        }
    }

private:
    Engine::Task<TovraCheckout::CheckoutLink> Call()
    {
        return TovraCheckout::CreateCheckoutLink("player-42", "player42@example.com", "demo-shop", item, "bench-api-key");
    }

    int inFlight;
    DataDir dataDir;
    std::unique_ptr<Engine::Engine> engine;
    TovraCheckout::CheckoutItemData item;
};

// The request as the peer received it, split back into what a libcurl client sets.
struct PlainRequest {
    std::string url;
    std::string body;
    std::vector<std::string> headerLines; // everything but Host and Content-Length, which libcurl writes

    PlainRequest(const std::string& root, std::string_view raw)
        : url(root + PATH)
    {
        std::size_t headEnd = raw.find("\r\n\r\n");
        if (headEnd == std::string_view::npos) throw std::runtime_error("no request was recorded");
        body = raw.substr(headEnd + 4);
        std::string_view head = raw.substr(0, headEnd + 2);
        head.remove_prefix(head.find("\r\n") + 2); // the request line
        // libcurl would add these on its own; the SDK's request has neither.
        headerLines = {"Expect:", "Accept:", "Content-Type:"};
        while (!head.empty()) {
            std::string_view line = head.substr(0, head.find("\r\n"));
            head.remove_prefix(line.size() + 2);
            if (line.starts_with("Host:") || line.starts_with("Content-Length:")) continue;
            headerLines.emplace_back(line);
        }
    }
};

enum class CurlStyle { ReusedHandles, NewHandlePerRequest, NewConnectionPerRequest };

// Plain libcurl on one multi handle, in one of the three styles.
class CurlClient {
public:
    CurlClient(const PlainRequest& request, CurlStyle style, int inFlight)
        : request(request)
        , style(style)
        , multi(curl_multi_init())
        , slots(static_cast<std::size_t>(inFlight))
    {
        if (!multi) throw std::runtime_error("curl_multi_init failed");
        if (style == CurlStyle::ReusedHandles)
            for (Slot& slot : slots) Prepare(slot);
    }
    ~CurlClient()
    {
        for (Slot& slot : slots) Release(slot);
        curl_multi_cleanup(multi);
    }
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    void Run(int requests)
    {
        int started = 0, finished = 0;
        for (Slot& slot : slots)
            if (started < requests) Start(slot), ++started;
        while (finished < requests) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                CURLcode result = message->data.result;
                Slot* slot = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &slot);
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                if (result != CURLE_OK || status != 200) throw std::runtime_error("a plain libcurl request failed");
                curl_multi_remove_handle(multi, easy);
                ++finished;
                if (style != CurlStyle::ReusedHandles) Release(*slot);
                if (started < requests) Start(*slot), ++started;
            }
            if (finished < requests) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

private:
    struct Slot {
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string response;
    };

    void Prepare(Slot& slot)
    {
        slot.easy = curl_easy_init();
        if (!slot.easy) throw std::runtime_error("curl_easy_init failed");
        for (const std::string& line : request.headerLines) slot.headers = curl_slist_append(slot.headers, line.c_str());
        curl_easy_setopt(slot.easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, slot.headers);
        curl_easy_setopt(slot.easy, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(slot.easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(slot.easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, static_cast<void*>(&slot));
        curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, static_cast<void*>(&slot.response));
        curl_easy_setopt(
            slot.easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
                static_cast<std::string*>(out)->append(data, size * count);
                return size * count;
            });
        if (style == CurlStyle::NewConnectionPerRequest) curl_easy_setopt(slot.easy, CURLOPT_FORBID_REUSE, 1L);
    }

    void Start(Slot& slot)
    {
        if (!slot.easy) Prepare(slot);
        slot.response.clear();
        if (curl_multi_add_handle(multi, slot.easy) != CURLM_OK) throw std::runtime_error("curl_multi_add_handle failed");
    }

    static void Release(Slot& slot)
    {
        if (slot.easy) curl_easy_cleanup(slot.easy);
        curl_slist_free_all(slot.headers);
        slot.easy = nullptr;
        slot.headers = nullptr;
    }

    const PlainRequest& request;
    CurlStyle style;
    CURLM* multi;
    std::vector<Slot> slots;
};

void CheckoutLinksVersusPlainCurl(benchmark::State& state, int inFlight, const char* answer, const char* extraHeaders)
{
    Bench::LoopbackPeer peer(answer, 2, Bench::LoopbackPeer::Mode::Answer, extraHeaders);
    SdkClient sdk(peer.BaseUrl(), inFlight);
    sdk.Run(WARM_UP_REQUESTS);
    std::string sdkRequest = peer.RecordedRequest();
    PlainRequest plain(peer.BaseUrl(), sdkRequest);

    std::vector<std::unique_ptr<CurlClient>> curls;
    for (CurlStyle style : {CurlStyle::ReusedHandles, CurlStyle::NewHandlePerRequest, CurlStyle::NewConnectionPerRequest}) {
        curls.push_back(std::make_unique<CurlClient>(plain, style, inFlight));
        peer.ResetRecording();
        curls.back()->Run(WARM_UP_REQUESTS);
        if (peer.RecordedRequest() != sdkRequest) {
            state.SkipWithError("a plain client's request differs from the SDK's");
            return;
        }
    }

    Figures sdkFigures, bare, newHandle, newConnection;
    std::vector<double> roundRatios, roundCpuRatios;
    for (auto _ : state) {
        // The clients take turns, so a busy neighbour slows all of them, not one.
        for (int round = 0; round < ROUNDS; ++round) {
            Figures sdkRound = Measure(peer, REQUESTS, [&](int n) { sdk.Run(n); });
            Figures bareRound = Measure(peer, REQUESTS, [&](int n) { curls[0]->Run(n); });
            roundRatios.push_back(sdkRound.PerSecond() / bareRound.PerSecond());
            roundCpuRatios.push_back(sdkRound.CpuMicroseconds() / bareRound.CpuMicroseconds());
            sdkFigures.Add(sdkRound);
            bare.Add(bareRound);
            newHandle.Add(Measure(peer, REQUESTS, [&](int n) { curls[1]->Run(n); }));
            newConnection.Add(Measure(peer, REQUESTS, [&](int n) { curls[2]->Run(n); }));
        }
    }
    state.counters["sdk_req_per_s"] = sdkFigures.PerSecond();
    state.counters["curl_req_per_s"] = bare.PerSecond();
    // The ratios are the medians of the rounds' own: on a shared machine a neighbour's burst can
    // land on one client's turn, and the median lets one such round pass without moving the figure.
    // The totals' ratio and the rounds' spread are printed beside it.
    state.counters["sdk_over_curl"] = Median(roundRatios);
    state.counters["sdk_over_curl_total"] = sdkFigures.PerSecond() / bare.PerSecond();
    state.counters["sdk_over_curl_min"] = *std::min_element(roundRatios.begin(), roundRatios.end());
    state.counters["sdk_over_curl_max"] = *std::max_element(roundRatios.begin(), roundRatios.end());
    state.counters["sdk_cpu_us"] = sdkFigures.CpuMicroseconds();
    state.counters["curl_cpu_us"] = bare.CpuMicroseconds();
    state.counters["cpu_ratio"] = Median(roundCpuRatios);
    state.counters["sdk_allocs"] = sdkFigures.Allocations();
    state.counters["curl_allocs"] = bare.Allocations();
    // The SDK's time as a share of the naive clients' time for the same requests.
    state.counters["new_handle_req_per_s"] = newHandle.PerSecond();
    state.counters["sdk_time_vs_new_handle"] = newHandle.PerSecond() / sdkFigures.PerSecond();
    state.counters["new_conn_req_per_s"] = newConnection.PerSecond();
    state.counters["sdk_time_vs_new_conn"] = newConnection.PerSecond() / sdkFigures.PerSecond();
    // How busy the peer was during the SDK's runs (1 = one core flat out): far below its loop count.
    state.counters["peer_cores_busy"] = sdkFigures.peerCpuSeconds / sdkFigures.seconds;
}

void BM_CheckoutLink64InFlightVersusPlainCurl(benchmark::State& state) { CheckoutLinksVersusPlainCurl(state, 64, ANSWER, ""); }
void BM_CheckoutLink256InFlightVersusPlainCurl(benchmark::State& state) { CheckoutLinksVersusPlainCurl(state, 256, ANSWER, ""); }
void BM_CheckoutLinkSixFieldsThreeHeadersVersusPlainCurl(benchmark::State& state)
{
    CheckoutLinksVersusPlainCurl(state, 64, SIX_FIELD_ANSWER, THREE_HEADERS);
}

} // namespace

BENCHMARK(BM_CheckoutLink64InFlightVersusPlainCurl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CheckoutLink256InFlightVersusPlainCurl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CheckoutLinkSixFieldsThreeHeadersVersusPlainCurl)->Unit(benchmark::kMillisecond)->Iterations(1);
