/*
 * Starts and stops the libmicrohttpd daemon and keeps the state tied to its connections and
 * requests. Notify makes a Link when a connection opens and frees it at the close; in between,
 * Arrive makes an Exchange for a request and Completed gives up the library's share in it. Suspend
 * and CalledBack count the suspended connections, and Stop waits for that count to reach zero
 * before it stops the daemon. Routes and the pre-routing handler are stored without a lock, so
 * they must be in place before Start.
 */
#include "HttpServerCore.h"
#include "Listener.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace Tovra::Loopback {

void HttpServer::Core::Start(int socket)
{
    // The pool and the watch come before the daemon, whose thread may call back into them before
    // MHD_start_daemon has returned.
    pool = std::make_unique<WorkerPool>(options.handlerThreads);
    watch = std::make_unique<ArrivalWatch>(ArrivalWatch::Settings{options.headTime, options.bodyTime, options.maxWaiting});
    daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &Core::Access, this,
                              MHD_OPTION_LISTEN_SOCKET, socket,                                                      //
                              MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(options.idleTimeout.count()),       //
                              MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(options.maxConnections),              //
                              MHD_OPTION_CONNECTION_MEMORY_LIMIT, options.maxHeadBytes + POOL_ROOM,                    //
                              MHD_OPTION_URI_LOG_CALLBACK, &Core::Arrive, this,                                        //
                              MHD_OPTION_NOTIFY_COMPLETED, &Core::Completed, this,                                     //
                              MHD_OPTION_NOTIFY_CONNECTION, &Core::Notify, this,                                       //
                              MHD_OPTION_END);
    if (!daemon) {
        ::close(socket);
        watch->Stop();
        pool->Close();
        throw std::runtime_error("the HTTP server did not start");
    }
}

void HttpServer::Core::Stop()
{
    // A second caller blocks until the first is through, so a return from Stop means stopped for
    // both.
    std::call_once(stopped, [this] {
        stopping = true;
        if (listener >= 0) ::close(std::exchange(listener, -1));
        // Never started, or failed to start: there is no running pool or watch to end.
        if (!daemon) return;
        int quiesced = MHD_quiesce_daemon(daemon);
        {
            // Wakes providers blocked in Write, which would otherwise keep their handler threads
            // busy while the pool closes. The weak pointer passes over an exchange whose last
            // owner has just let go.
            std::lock_guard lock(liveMutex);
            for (auto& [raw, weak] : live)
                if (auto exchange = weak.lock()) exchange->Gone();
        }
        // Every handler returns and resumes its connection; the library then answers and
        // closes them. Stopping it with a connection still suspended would leak or worse.
        pool->Close();
        {
            std::unique_lock lock(suspendMutex);
            // The count falls in CalledBack, on the library's own thread, so the daemon must still
            // be running here.
            allResumed.wait(lock, [this] { return suspendedCount == 0; });
        }
        MHD_stop_daemon(daemon);
        daemon = nullptr;
        // A quiesced socket is ours to close.
        if (quiesced >= 0) ::close(quiesced);
        // Last, since closing connections still reach the watch through Notify until the daemon
        // has stopped.
        watch->Stop();
    });
}

Link* HttpServer::Core::LinkOf(MHD_Connection* connection)
{
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Link*>(info->socket_context) : nullptr;
}

void HttpServer::Core::Notify(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode toe)
{
    auto& core = *static_cast<Core*>(cls);
    if (toe == MHD_CONNECTION_NOTIFY_STARTED) {
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        auto* link = new Link;
        // Without a socket to watch the link is still made, so that the connection's answers are
        // counted.
        if (info) link->watch = core.watch->Opened(info->connect_fd);
        *socketContext = link;
        return;
    }
    auto* link = static_cast<Link*>(*socketContext);
    if (!link) return;
    // Before the library closes the socket: the watch must not touch it afterwards.
    if (link->watch) core.watch->Closed(link->watch);
    delete link;
    *socketContext = nullptr;
}

// Called by the library with the raw target once it has the request line, before Access. The
// returned Holder becomes the request's context, which Access and Completed receive.
void* HttpServer::Core::Arrive(void* cls, const char* uri, MHD_Connection* connection)
{
    auto& core = *static_cast<Core*>(cls);
    auto exchange = std::make_shared<Exchange>(connection, uri ? uri : "");
    // Captures the bare connection, not the exchange: the exchange owns this function, and a
    // shared pointer to itself in it would never let it be freed.
    exchange->resume = [connection] { MHD_resume_connection(connection); };
    exchange->stopping = &core.stopping;
    {
        std::lock_guard lock(core.liveMutex);
        core.live.emplace(exchange.get(), exchange);
    }
    return new Holder(std::move(exchange));
}

void HttpServer::Core::Completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode toe)
{
    auto& core = *static_cast<Core*>(cls);
    // Only a request that ended well puts the connection back on the head clock; after any other
    // ending it carries no further request.
    if (auto* link = LinkOf(connection); link && link->watch && toe == MHD_REQUEST_TERMINATED_COMPLETED_OK) core.watch->Idle(link->watch);
    auto* holder = static_cast<Holder*>(*context);
    if (!holder) return;
    auto& exchange = **holder;
    // A request can end without another Access or Provide call after its resume, so the count is
    // settled here too.
    core.CalledBack(exchange);
    exchange.Gone();
    // An answer made but never queued. A provided one holds a share in this exchange, so leaving
    // it would keep both alive.
    if (exchange.answer) MHD_destroy_response(exchange.answer);
    exchange.answer = nullptr;
    {
        std::lock_guard lock(core.liveMutex);
        // Erased while the holder still keeps the exchange alive, so a new exchange cannot yet
        // have the same address as key.
        core.live.erase(&exchange);
    }
    // Gives up the library's share only; a handler still running has its own.
    delete holder;
    *context = nullptr;
}

void HttpServer::Core::Suspend(Exchange& exchange)
{
    MHD_suspend_connection(exchange.connection);
    exchange.suspended = true;
    std::lock_guard lock(suspendMutex);
    ++suspendedCount;
}

void HttpServer::Core::CalledBack(Exchange& exchange)
{
    // Calls that follow no suspension, such as those for pieces of a body, change nothing, so one
    // suspension is counted down once.
    if (!std::exchange(exchange.suspended, false)) return;
    std::lock_guard lock(suspendMutex);
    if (--suspendedCount == 0) allResumed.notify_all();
}


HttpServer::HttpServer(Options options)
    : core(std::make_unique<Core>(std::move(options)))
{}

// Handler threads and library callbacks use a bare pointer to the core, so they must end before it
// is freed.
HttpServer::~HttpServer() { Stop(); }

HttpServer& HttpServer::Get(const std::string& pattern, Handler handler)
{
    core->gets.push_back({std::regex(pattern), std::move(handler)});
    return *this;
}

HttpServer& HttpServer::Post(const std::string& pattern, Handler handler)
{
    core->posts.push_back({std::regex(pattern), std::move(handler)});
    return *this;
}

void HttpServer::set_pre_routing_handler(PreRoutingHandler handler) { core->preRouting = std::move(handler); }

// Returns the port really bound: asked for port 0, it gives the one the system picked.
int HttpServer::Listen(const std::string& host, int port)
{
    int bound = Bind(host, port);
    Start();
    return bound;
}

// The socket listens from here on, so clients can already connect and queue, but none is answered
// until Start.
int HttpServer::Bind(const std::string& host, int port)
{
    if (core->listener >= 0) throw std::logic_error("the HTTP server is bound already");
    int bound = port;
    core->listener = OpenListener(host, port, bound);
    return bound;
}

void HttpServer::Start()
{
    if (core->listener < 0) throw std::logic_error("the HTTP server is not bound");
    // Hands the socket over and forgets it, so that Stop does not close it a second time as an
    // unserved listener.
    core->Start(std::exchange(core->listener, -1));
}

void HttpServer::Stop() { core->Stop(); }


} // namespace Tovra::Loopback
