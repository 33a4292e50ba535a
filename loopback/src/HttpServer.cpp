#include <tovra/loopback/HttpServer.h>

#include "ArrivalWatch.h"
#include "Exchange.h"
#include "WorkerPool.h"

#include <microhttpd.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tovra::Loopback {

namespace {

using Holder = std::shared_ptr<Exchange>;

// A burst of connects (a browser opens six at once, a test sixty-four) must not overflow it:
// dropped handshakes come back only through SYN retransmits, seconds later.
constexpr int BACKLOG = 1024;
// Room beside the head in libmicrohttpd's per-connection memory, for its own bookkeeping.
constexpr std::size_t POOL_ROOM = 16 * 1024;
// Room for chunk framing above twice the body limit, for bodies no route reads.
constexpr std::size_t FRAMING_ROOM = 64 * 1024;
constexpr std::size_t BLOCK = 16 * 1024;

struct Route {
    std::regex pattern;
    HttpServer::Handler handler;
};

// Per connection, as the library's socket context.
struct Link {
    ArrivalWatch::Entry* watch = nullptr;
    std::size_t served = 0;
};

void Describe(const sockaddr* address, socklen_t length, std::string& ip, int& port)
{
    char host[NI_MAXHOST];
    if (::getnameinfo(address, length, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0) ip = host;
    if (address->sa_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
}

// The first address of `host` that binds, listening; throws std::system_error with the reason.
int OpenListener(const std::string& host, int port, int& bound)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    auto service = std::to_string(port);
    if (int error = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); error != 0)
        throw std::system_error(std::make_error_code(std::errc::address_not_available), std::string("cannot resolve ") + host + ": " + ::gai_strerror(error));
    int reason = EADDRNOTAVAIL;
    int fd = -1;
    for (auto* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            reason = errno;
            continue;
        }
        // A restart right after a stop may bind at once; a port another server holds may not
        // (no SO_REUSEPORT, which would let two servers share it).
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, BACKLOG) != 0) {
            reason = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) throw std::system_error(reason, std::generic_category(), "cannot listen on " + host + ":" + std::to_string(port));
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    std::string ip;
    bound = port;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) Describe(reinterpret_cast<sockaddr*>(&address), length, ip, bound);
    return fd;
}

std::optional<std::uint64_t> DeclaredLength(const Request& request)
{
    if (!request.has_header("Content-Length")) return std::nullopt;
    auto text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return length;
}

} // namespace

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

void HttpServer::Core::Start(int socket)
{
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
    std::call_once(stopped, [this] {
        stopping = true;
        if (listener >= 0) ::close(std::exchange(listener, -1));
        if (!daemon) return;
        int quiesced = MHD_quiesce_daemon(daemon);
        {
            std::lock_guard lock(liveMutex);
            for (auto& [raw, weak] : live)
                if (auto exchange = weak.lock()) exchange->Gone();
        }
        // Every handler returns and resumes its connection; the library then answers and
        // closes them. Stopping it with a connection still suspended would leak or worse.
        pool->Close();
        {
            std::unique_lock lock(suspendMutex);
            allResumed.wait(lock, [this] { return suspendedCount == 0; });
        }
        MHD_stop_daemon(daemon);
        daemon = nullptr;
        // A quiesced socket is ours to close.
        if (quiesced >= 0) ::close(quiesced);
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

void* HttpServer::Core::Arrive(void* cls, const char* uri, MHD_Connection* connection)
{
    auto& core = *static_cast<Core*>(cls);
    auto exchange = std::make_shared<Exchange>(connection, uri ? uri : "");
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
    if (auto* link = LinkOf(connection); link && link->watch && toe == MHD_REQUEST_TERMINATED_COMPLETED_OK) core.watch->Idle(link->watch);
    auto* holder = static_cast<Holder*>(*context);
    if (!holder) return;
    auto& exchange = **holder;
    core.CalledBack(exchange);
    exchange.Gone();
    if (exchange.answer) MHD_destroy_response(exchange.answer);
    exchange.answer = nullptr;
    {
        std::lock_guard lock(core.liveMutex);
        core.live.erase(&exchange);
    }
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
    if (!std::exchange(exchange.suspended, false)) return;
    std::lock_guard lock(suspendMutex);
    if (--suspendedCount == 0) allResumed.notify_all();
}

MHD_Result HttpServer::Core::Access(void* cls, MHD_Connection*, const char*, const char* method, const char*, const char* upload,
                                    std::size_t* uploadSize, void** context)
{
    auto& core = *static_cast<Core*>(cls);
    auto* holder = static_cast<Holder*>(*context);
    if (!holder) return MHD_NO;
    auto& exchange = **holder;
    core.CalledBack(exchange);
    switch (exchange.stage) {
    case Exchange::Stage::Head: return core.Begin(exchange, method);
    case Exchange::Stage::Body: return *uploadSize > 0 ? core.Receive(exchange, upload, uploadSize) : core.Dispatch(*holder);
    case Exchange::Stage::Running: return core.Answer(exchange);
    case Exchange::Stage::Answering: break;
    }
    *uploadSize = 0;
    return MHD_YES;
}

MHD_Result HttpServer::Core::Begin(Exchange& exchange, const char* method)
{
    auto* connection = exchange.connection;
    auto& request = exchange.request;
    request.method = method;
    request.path = request.target.substr(0, request.target.find('?'));
    request.path.resize(MHD_http_unescape(request.path.data()));
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* into, MHD_ValueKind, const char* key, std::size_t keySize, const char* value, std::size_t valueSize) {
            if (value && valueSize > 0) static_cast<Headers*>(into)->emplace(std::string(key, keySize), std::string(value, valueSize));
            return MHD_YES;
        },
        &request.headers);
    MHD_get_connection_values_n(
        connection, MHD_GET_ARGUMENT_KIND,
        [](void* into, MHD_ValueKind, const char* key, std::size_t keySize, const char* value, std::size_t valueSize) {
            static_cast<Params*>(into)->emplace(std::string(key, keySize), value ? std::string(value, valueSize) : std::string());
            return MHD_YES;
        },
        &request.params);
    if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS); info && info->client_addr)
        Describe(info->client_addr, info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in),
                 request.remote_addr, request.remote_port);
    if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        sockaddr_storage local{};
        socklen_t length = sizeof(local);
        if (::getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            Describe(reinterpret_cast<sockaddr*>(&local), length, request.local_addr, request.local_port);
    }

    auto length = DeclaredLength(request);
    bool bodyComes = (length && *length > 0) || request.has_header("Transfer-Encoding");
    auto* link = LinkOf(connection);
    if (link && link->watch) watch->HeadIn(link->watch, bodyComes);
    exchange.postRoute = request.method == "POST";
    exchange.bodyLimit = exchange.postRoute ? options.bodyLimit
                         : options.bodyLimit > SIZE_MAX / 4 ? SIZE_MAX / 2
                                                            : 2 * options.bodyLimit + FRAMING_ROOM;
    exchange.stage = Exchange::Stage::Body;
    // Refused before a byte of the body is read (and before a client that asked for leave sends it).
    if (exchange.postRoute && request.is_multipart_form_data()) return RefuseNow(exchange, 415, "multipart bodies are not accepted");
    if (length && *length > exchange.bodyLimit) return RefuseNow(exchange, exchange.postRoute ? 413 : 400, "the body is too large");
    return MHD_YES;
}

MHD_Result HttpServer::Core::Receive(Exchange& exchange, const char* data, std::size_t* size)
{
    auto& body = exchange.request.body;
    if (*size > exchange.bodyLimit - body.size()) {
        *size = 0;
        return RefuseMidBody(exchange, exchange.postRoute ? 413 : 400);
    }
    body.append(data, *size);
    *size = 0;
    return MHD_YES;
}

// libmicrohttpd 0.9.75 queues an answer only before the body or after all of it, so a refusal
// in the middle goes out on the socket here (the library writes nothing while it reads a body),
// followed by our end of the stream; the library then closes the connection with the rest
// unread.
MHD_Result HttpServer::Core::RefuseMidBody(Exchange& exchange, int status)
{
    if (auto* link = LinkOf(exchange.connection); link && link->watch) watch->RequestIn(link->watch);
    Response response;
    options.refuse(response, status, Refusal(status, "the body is too large"));
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + MHD_get_reason_phrase_for(static_cast<unsigned>(status)) + "\r\n";
    for (const auto& [name, value] : response.headers) answer += name + ": " + value + "\r\n";
    answer += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
    if (const auto* info = MHD_get_connection_info(exchange.connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        ::send(info->connect_fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(info->connect_fd, SHUT_WR);
    }
    exchange.stage = Exchange::Stage::Answering;
    return MHD_NO;
}

std::string HttpServer::Core::Refusal(int status, const std::string& message) const
{
    return status == 413 ? "the body is larger than " + std::to_string(options.bodyLimit) + " bytes" : message;
}

MHD_Result HttpServer::Core::RefuseNow(Exchange& exchange, int status, const std::string& message)
{
    if (auto* link = LinkOf(exchange.connection); link && link->watch) watch->RequestIn(link->watch);
    auto& response = exchange.response;
    response = Response{};
    options.refuse(response, status, Refusal(status, message));
    response.status = status;
    // The rest of the body stays unread, so the connection can carry no other request.
    response.set_header("Connection", "close");
    auto* answer = MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    if (!answer) return MHD_NO;
    for (const auto& [name, value] : response.headers) MHD_add_response_header(answer, name.c_str(), value.c_str());
    auto queued = MHD_queue_response(exchange.connection, static_cast<unsigned>(status), answer);
    MHD_destroy_response(answer);
    exchange.stage = Exchange::Stage::Answering;
    return queued;
}

MHD_Result HttpServer::Core::Dispatch(const Holder& holder)
{
    auto& exchange = *holder;
    if (auto* link = LinkOf(exchange.connection); link && link->watch) watch->RequestIn(link->watch);
    exchange.stage = Exchange::Stage::Running;
    // Suspended before the hand-over, so that the handler's resume always finds it suspended.
    Suspend(exchange);
    if (stopping || !pool->Enqueue([this, holder] { Run(holder); })) {
        exchange.response = Response{};
        options.refuse(exchange.response, 503, "the server is stopping");
        exchange.response.status = 503;
        Build(holder);
        exchange.resume();
    }
    return MHD_YES;
}

void HttpServer::Core::Handle(Exchange& exchange)
{
    auto& request = exchange.request;
    auto& response = exchange.response;
    if (preRouting && preRouting(request, response) == HandlerResponse::Handled) return;
    static const std::vector<struct Route> none;
    const auto& routes = request.method == "POST" ? posts : request.method == "GET" || request.method == "HEAD" ? gets : none;
    for (const auto& route : routes)
        if (std::regex_match(request.path, request.matches, route.pattern)) {
            route.handler(request, response);
            return;
        }
    response.status = 404;
}

void HttpServer::Core::Run(const Holder& holder)
{
    auto& exchange = *holder;
    try {
        Handle(exchange);
        if (exchange.response.status == -1) exchange.response.status = 200;
    } catch (...) {
        exchange.response = Response{};
        options.refuse(exchange.response, 500, "the handler failed");
        exchange.response.status = 500;
    }
    Build(holder);
    auto& response = exchange.response;
    bool provided = response.sizedProvider || response.chunkedProvider;
    exchange.resume();
    if (!provided) return;

    DataSink sink(exchange);
    bool whole = true;
    try {
        if (response.sizedProvider) {
            std::size_t length = *response.providedLength;
            while (whole && exchange.Written() < length && !exchange.Over())
                whole = response.sizedProvider(exchange.Written(), length - exchange.Written(), sink);
            whole = whole && exchange.Written() >= length;
        } else {
            while (whole && !exchange.Over()) whole = response.chunkedProvider(exchange.Written(), sink);
        }
    } catch (...) {
        whole = false;
    }
    exchange.End(whole);
    if (response.releaser) response.releaser(whole && !(stopping));
}

// Makes the library's answer on the handler thread; the library's thread queues it.
void HttpServer::Core::Build(const Holder& holder)
{
    auto& exchange = *holder;
    auto& response = exchange.response;
    if (response.hangUp) return;
    MHD_Response* answer = nullptr;
    if (response.sizedProvider || response.chunkedProvider) {
        std::uint64_t size = response.sizedProvider ? *response.providedLength : MHD_SIZE_UNKNOWN;
        answer = MHD_create_response_from_callback(size, BLOCK, &Core::Provide, new Provision{this, holder}, &Core::ReleaseProvider);
    } else {
        answer = MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!answer) return;
    for (const auto& [name, value] : response.headers)
        if (::strcasecmp(name.c_str(), "Content-Length") != 0 && ::strcasecmp(name.c_str(), "Transfer-Encoding") != 0)
            MHD_add_response_header(answer, name.c_str(), value.c_str());
    auto* link = LinkOf(exchange.connection);
    if (link && ++link->served >= options.maxRequestsPerConnection) MHD_add_response_header(answer, "Connection", "close");
    exchange.answer = answer;
    exchange.answerStatus = static_cast<unsigned>(response.status);
}

MHD_Result HttpServer::Core::Answer(Exchange& exchange)
{
    auto* answer = std::exchange(exchange.answer, nullptr);
    // No answer at all: a hang-up, or no memory to make one.
    if (!answer) return MHD_NO;
    exchange.stage = Exchange::Stage::Answering;
    auto queued = MHD_queue_response(exchange.connection, exchange.answerStatus, answer);
    MHD_destroy_response(answer);
    return queued;
}

ssize_t HttpServer::Core::Provide(void* cls, std::uint64_t, char* buffer, std::size_t max)
{
    auto& [core, holder] = *static_cast<Provision*>(cls);
    auto& exchange = *holder;
    core->CalledBack(exchange);
    std::size_t taken = 0;
    switch (exchange.Read(buffer, max, taken)) {
    case Exchange::Take::Bytes: return static_cast<ssize_t>(taken);
    case Exchange::Take::End: return MHD_CONTENT_READER_END_OF_STREAM;
    case Exchange::Take::Broken: return MHD_CONTENT_READER_END_WITH_ERROR;
    case Exchange::Take::Empty: break;
    }
    if (core->stopping) return MHD_CONTENT_READER_END_WITH_ERROR;
    // Nothing yet: off the event loop until the provider writes (returning 0 alone would spin).
    core->Suspend(exchange);
    if (!exchange.WaitForBytes()) exchange.resume();
    return 0;
}

void HttpServer::Core::ReleaseProvider(void* cls) { delete static_cast<Provision*>(cls); }

HttpServer::HttpServer(Options options)
    : core(std::make_unique<Core>(std::move(options)))
{}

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

int HttpServer::Listen(const std::string& host, int port)
{
    int bound = Bind(host, port);
    Start();
    return bound;
}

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
    core->Start(std::exchange(core->listener, -1));
}

void HttpServer::Stop() { core->Stop(); }

} // namespace Tovra::Loopback
