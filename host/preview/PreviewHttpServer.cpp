#include "preview/PreviewHttpServer.h"

#include "preview/RequestStream.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>

namespace Tovra::Host {

namespace {

using namespace std::chrono_literals;

// The preview has one viewer page and a handful of connections; 64 waiting ones are room for
// several browsers' preconnects. Its heads are a browser's (8 KiB a line at most, in httplib),
// sent in one go: 3 s is more than a real one needs.
constexpr std::size_t MAX_WAITING = 64;
constexpr std::size_t MAX_HEAD_BYTES = 32 * 1024;
constexpr std::chrono::milliseconds HEAD_TIME = 3s;
// An /input body is 4 KiB at most and comes with its head.
constexpr std::chrono::milliseconds BODY_TIME = 2s;

// How long a client refused mid-body has to read its answer before the close: closing with its
// bytes unread resets the connection, and the reset can reach the client before it has read the
// answer (its next send then fails instead).
constexpr std::chrono::milliseconds LINGER = 250ms;

// The request the current thread is answering, so that a refusal can end its connection.
thread_local RequestStream* serving = nullptr;

std::chrono::milliseconds Span(time_t sec, time_t usec)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(sec) + std::chrono::microseconds(usec));
}

void Refuse(httplib::Response& res, int status, const std::string& message)
{
    if (serving) serving->EndAfterReply();
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
}

} // namespace

// Runs httplib's hand-over of an accepted connection at once on the accept thread, where it only
// puts the socket into the collector; the end of the accept loop shuts the rest down.
class PreviewHttpServer::Handoff : public httplib::TaskQueue {
public:
    explicit Handoff(PreviewHttpServer& server)
        : server(server)
    {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { server.Shutdown(); }

private:
    PreviewHttpServer& server;
};

PreviewHttpServer::PreviewHttpServer(std::size_t threads)
    : threads(threads)
{
    new_task_queue = [this] {
        Open();
        return new Handoff(*this);
    };
}

PreviewHttpServer::~PreviewHttpServer() { Shutdown(); }

PreviewHttpServer& PreviewHttpServer::Post(const std::string& pattern, Handler handler)
{
    httplib::Server::Post(pattern,
                          HandlerWithContentReader([this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                                                        const httplib::ContentReader& content) {
                              const std::size_t limit = payload_max_length_;
                              auto tooLarge = "the body is larger than " + std::to_string(limit) + " bytes";
                              if (req.is_multipart_form_data()) return Refuse(res, 415, "multipart bodies are not taken");
                              if (req.get_header_value<std::uint64_t>("Content-Length") > limit) return Refuse(res, 413, tooLarge);
                              httplib::Request whole = req;
                              bool fits = true;
                              bool read = content([&](const char* data, std::size_t size) {
                                  fits = whole.body.size() + size <= limit;
                                  if (fits) whole.body.append(data, size);
                                  return fits;
                              });
                              if (!fits) return Refuse(res, 413, tooLarge);
                              if (!read) return Refuse(res, 400, "the body could not be read");
                              handler(whole, res);
                          }));
    return *this;
}

void PreviewHttpServer::Open()
{
    // httplib listens with a backlog of 5: a burst of connections (a browser opens six at once)
    // overflows it, and the dropped handshakes come back through SYN retransmits seconds later.
    // This runs on the listening thread before its first accept.
    ::listen(svr_sock_, static_cast<int>(2 * MAX_WAITING));
    workers = std::make_unique<httplib::ThreadPool>(threads);
    HeadCollector::Settings settings{HEAD_TIME, std::chrono::seconds(keep_alive_timeout_sec_), MAX_WAITING, MAX_HEAD_BYTES};
    collector = std::make_unique<HeadCollector>(settings, [this](HeadCollector::Ready ready) {
        workers->enqueue([this, ready = std::move(ready)]() mutable { Run(std::move(ready)); });
    });
}

void PreviewHttpServer::Shutdown()
{
    // The collector first: a request that ends after it finds it closed and closes its connection.
    if (collector) collector->Close();
    if (workers) workers->shutdown();
    workers.reset();
    collector.reset();
}

bool PreviewHttpServer::process_and_close_socket(socket_t sock)
{
    collector->Add(sock);
    return true;
}

void PreviewHttpServer::Run(HeadCollector::Ready ready)
{
    // Twice the payload limit and some room for chunk framing: only bodies no route reads get
    // near it (the POST routes stop at the limit itself).
    const std::size_t allowance
        = payload_max_length_ > std::numeric_limits<std::size_t>::max() / 4 ? payload_max_length_ : 2 * payload_max_length_ + 16 * 1024;
    RequestStream stream(ready.sock, std::move(ready.gathered), allowance,
                         {Span(read_timeout_sec_, read_timeout_usec_), Span(write_timeout_sec_, write_timeout_usec_), BODY_TIME});
    const bool last = ready.carried + 1 >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
    bool clientCloses = false;
    serving = &stream;
    const bool answered = process_request(stream, last, clientCloses, nullptr);
    serving = nullptr;
    if (answered && !last && !clientCloses && stream.Reusable() && svr_sock_ != INVALID_SOCKET)
        return collector->Add(ready.sock, stream.Leftover(), ready.carried + 1);
    // Without reading the rest: the unread body stays where it is, and the client's sends stall.
    if (stream.Refused() && ::shutdown(ready.sock, SHUT_WR) == 0) {
        pollfd entry{ready.sock, POLLRDHUP, 0};
        ::poll(&entry, 1, static_cast<int>(LINGER.count()));
    }
    ::shutdown(ready.sock, SHUT_RDWR);
    ::close(ready.sock);
}

} // namespace Tovra::Host
