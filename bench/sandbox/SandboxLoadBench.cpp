// The sandbox under load: requests a second it answers to clients that keep their connections
// (the SDK's way) and to clients that open one for every request, as libcurl sends them.

#include <tovra/sandbox/Sandbox.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

namespace {

constexpr const char* CHECKOUT_BODY
    = R"({"user":{"platform":"IOS","id":"player-1","validatedEmail":"p1@example.com","displayName":"user_name"},"currency":"USD",)"
      R"("item":{"id":"barrel_of_potions","pricePerItem":"4.99","quantity":3,"imageUrl":"https://img.example/b.png","name":"Barrel of Potions","description":"A barrel"}})";

// The first caller builds the sandbox and the other benchmark threads wait for it, as C++
// guarantees for a local static; all clients then post to this one instance, which lives until the
// process exits.
Tovra::Sandbox::Sandbox& Shared()
{
    static Tovra::Sandbox::Sandbox sandbox;
    return sandbox;
}

// Claims every byte as handled, since libcurl fails a transfer whose callback returns another
// count; with no callback it would write the answers to stdout.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One client: a libcurl handle posting a checkout, on a kept or a fresh connection each time.
class Client {
public:
    explicit Client(bool fresh)
        : handle(curl_easy_init())
    {
        auto& sandbox = Shared();
        url = sandbox.BaseUrl() + "/sdk/server/checkout_links/generate_quick_pay_url";
        headers = curl_slist_append(headers, ("X-Tovra-Api-Key: " + sandbox.ApiKey()).c_str());
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        // libcurl keeps this pointer without copying the text, so the body has to outlive the
        // handle; a constant does.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, CHECKOUT_BODY);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // With 1 the connection is closed after each transfer, so the next Post() has to connect
        // again.
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
    }
    ~Client()
    {
        curl_easy_cleanup(handle);
        // Freed after the handle, which refers to the list without owning it.
        curl_slist_free_all(headers);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // False for a failed transfer and equally for any status but 200.
    bool Post()
    {
        long status = 0;
        if (curl_easy_perform(handle) != CURLE_OK) return false;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status == 200;
    }

private:
    CURL* handle;
    curl_slist* headers = nullptr;
    std::string url;
};

void Checkouts(benchmark::State& state, bool fresh)
{
    Shared();
    Client client(fresh);
    std::int64_t failed = 0;
    for (auto _ : state)
        if (!client.Post()) ++failed;
    state.SetItemsProcessed(state.iterations());
    // Threads' counts are summed, then divided by the thread count: 8 threads with 2 failures each
    // report 2, not 16.
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgThreads);
}

void BM_SandboxCheckoutsKeptConnections(benchmark::State& state) { Checkouts(state, false); }
void BM_SandboxCheckoutsFreshConnections(benchmark::State& state) { Checkouts(state, true); }

// Rates use wall time, because a client's thread spends much of a request waiting, which CPU time
// would leave out.
BENCHMARK(BM_SandboxCheckoutsKeptConnections)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_SandboxCheckoutsFreshConnections)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
