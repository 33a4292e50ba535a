#include "support/LoopbackServer.h"

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace Tovra::Testing {

namespace {

// httplib listens with a backlog of 5: a burst of parallel connects overflows it, and the
// dropped handshakes then crawl back through SYN retransmits for seconds (or not at all).
template <typename Base> struct WideBacklog : Base {
    using Base::Base;
    int Bind()
    {
        int port = this->bind_to_any_port("127.0.0.1");
        if (port > 0) ::listen(this->svr_sock_, 1024);
        return port;
    }
};

} // namespace

LoopbackServer::LoopbackServer(LoopbackServerOptions options)
{
    tls = !options.certFile.empty() && !options.keyFile.empty();
    std::function<int()> bind;
    if (tls) {
        auto secure = std::make_unique<WideBacklog<httplib::SSLServer>>(options.certFile.c_str(), options.keyFile.c_str());
        if (!secure->is_valid()) throw std::runtime_error("LoopbackServer: the TLS certificate or key could not be loaded");
        bind = [raw = secure.get()] { return raw->Bind(); };
        server = std::move(secure);
    } else {
        auto plain = std::make_unique<WideBacklog<httplib::Server>>();
        bind = [raw = plain.get()] { return raw->Bind(); };
        server = std::move(plain);
    }

    std::size_t threads = options.threads;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_keep_alive_timeout(1);
    server->set_keep_alive_max_count(1000); // httplib's 5 would break connection-reuse checks
    // Without it Nagle holds back the body behind the headers on a reused connection until the
    // client's delayed ACK (40 ms) fires.
    server->set_tcp_nodelay(true);
    server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex);
        connections.emplace(request.remote_addr, request.remote_port);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // httplib calls the logger once the response has been written to the socket.
    server->set_logger([this](const httplib::Request&, const httplib::Response&) {
        std::lock_guard lock(mutex);
        ++responses;
        changed.notify_all();
    });

    // After the options: the listening socket passes TCP_NODELAY on to every accepted one.
    port = bind();
    if (port <= 0) throw std::runtime_error("LoopbackServer: could not bind a port on 127.0.0.1");

    auto finished = std::make_shared<std::atomic<bool>>(false);
    listener = std::thread([this, finished] {
        server->listen_after_bind();
        *finished = true;
    });
    // stop() is a no-op until the accept loop runs, so teardown must not race its start. The
    // loop flags itself running first thing, or returns at once when it cannot run at all.
    while (!server->is_running() && !*finished) std::this_thread::yield();
    if (!server->is_running()) {
        listener.join();
        throw std::runtime_error("LoopbackServer: the accept loop did not start");
    }
}

LoopbackServer::~LoopbackServer()
{
    ReleaseHeld();
    server->stop();
    listener.join();
}

httplib::Server::Handler LoopbackServer::Recorded(httplib::Server::Handler handler)
{
    return [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(RecordedRequest{request.method, request.path, request.body, request.headers});
            changed.notify_all();
        }
        handler(request, response);
    };
}

void LoopbackServer::Get(const std::string& pattern, httplib::Server::Handler handler)
{
    server->Get(pattern, Recorded(std::move(handler)));
}

void LoopbackServer::Post(const std::string& pattern, httplib::Server::Handler handler)
{
    server->Post(pattern, Recorded(std::move(handler)));
}

std::string LoopbackServer::Url(std::string_view path) const
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + std::string(path);
}

std::size_t LoopbackServer::ConnectionCount() const
{
    std::lock_guard lock(mutex);
    return connections.size();
}

std::vector<RecordedRequest> LoopbackServer::Requests() const
{
    std::lock_guard lock(mutex);
    return requests;
}

template <typename Predicate> bool LoopbackServer::WaitFor(std::chrono::milliseconds deadline, Predicate predicate) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, deadline, predicate);
}

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds deadline) const
{
    return WaitFor(deadline, [&] { return requests.size() >= count; });
}

bool LoopbackServer::WaitForResponses(std::size_t count, std::chrono::milliseconds deadline) const
{
    return WaitFor(deadline, [&] { return responses >= count; });
}

bool LoopbackServer::WaitForHeld(std::size_t count, std::chrono::milliseconds deadline) const
{
    return WaitFor(deadline, [&] { return held >= count; });
}

void LoopbackServer::HoldUntilReleased()
{
    std::unique_lock lock(mutex);
    ++held;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    --held;
}

void LoopbackServer::ReleaseHeld()
{
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
}

std::size_t LoopbackServer::HeldCount() const
{
    std::lock_guard lock(mutex);
    return held;
}

} // namespace Tovra::Testing
