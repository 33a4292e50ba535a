#pragma once

// The server's engine room, shared by its sources by concern: the connection's life
// (HttpServer.cpp), taking a request in (HttpServerIntake.cpp) and answering it
// (HttpServerAnswer.cpp). Not installed.

#include <tovra/loopback/HttpServer.h>

#include "ArrivalWatch.h"
#include "Exchange.h"
#include "WorkerPool.h"

#include <microhttpd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tovra::Loopback {

using Holder = std::shared_ptr<Exchange>;

// Room beside the head in libmicrohttpd's per-connection memory, for its own bookkeeping.
inline constexpr std::size_t POOL_ROOM = 16 * 1024;
// Room for chunk framing above twice the body limit, for bodies no route reads.
inline constexpr std::size_t FRAMING_ROOM = 64 * 1024;
inline constexpr std::size_t BLOCK = 16 * 1024;

struct Route {
    std::regex pattern;
    HttpServer::Handler handler;
};

// Per connection, as the library's socket context.
struct Link {
    ArrivalWatch::Entry* watch = nullptr;
    std::size_t served = 0;
};

class HttpServer::Core {
public:
    // What a provided answer's callbacks are given.
    struct Provision {
        Core* core;
        Holder exchange;
    };

    explicit Core(Options chosen)
        : options(std::move(chosen))
    {
        if (!options.refuse)
            options.refuse = [](Response& res, int, const std::string& message) { res.set_content(message, "text/plain"); };
    }

    Options options;
    std::vector<Route> gets;
    std::vector<Route> posts;
    PreRoutingHandler preRouting;

    /// Bound and not yet served.
    int listener = -1;
    MHD_Daemon* daemon = nullptr;
    std::unique_ptr<WorkerPool> pool;
    std::unique_ptr<ArrivalWatch> watch;
    std::atomic<bool> stopping{false};
    std::once_flag stopped;

    std::mutex liveMutex;
    std::unordered_map<Exchange*, std::weak_ptr<Exchange>> live;

    std::mutex suspendMutex;
    std::condition_variable allResumed;
    std::size_t suspendedCount = 0;

    void Start(int socket);
    void Stop();

    // The library's callbacks.
    static void* Arrive(void* cls, const char* uri, MHD_Connection* connection);
    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method, const char* version,
                             const char* upload, std::size_t* uploadSize, void** context);
    static void Completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode toe);
    static void Notify(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode toe);
    static ssize_t Provide(void* cls, std::uint64_t pos, char* buffer, std::size_t max);
    static void ReleaseProvider(void* cls);

private:
    MHD_Result Begin(Exchange& exchange, const char* method);
    MHD_Result Receive(Exchange& exchange, const char* data, std::size_t* size);
    MHD_Result Dispatch(const Holder& exchange);
    MHD_Result Answer(Exchange& exchange);
    MHD_Result RefuseNow(Exchange& exchange, int status, const std::string& message);
    MHD_Result RefuseMidBody(Exchange& exchange, int status);
    std::string Refusal(int status, const std::string& message) const;
    void Run(const Holder& exchange);
    void Build(const Holder& exchange);
    void Handle(Exchange& exchange);
    void Suspend(Exchange& exchange);
    void CalledBack(Exchange& exchange);
    static Link* LinkOf(MHD_Connection* connection);
};

} // namespace Tovra::Loopback
