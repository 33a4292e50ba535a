#include "ListeningServer.h"

#include "Answer.h"
#include "ConnectionStream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <optional>

namespace Tovra::Sandbox {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A head (httplib caps each of its lines at 8 KiB) fits in 32 KiB, and any client that means to
// send one sends it within milliseconds; 3 s leaves room for a loaded machine. 512 waiting
// connections stay inside the usual limit of 1024 descriptors with the handlers' own beside them.
constexpr HeadGate::Limits GATE{3s, 1s, 512, 32 * 1024};
// A body must be in this soon after its head: a trickled one holds a handler thread no longer.
constexpr std::chrono::milliseconds BODY_DEADLINE = 5s;
// Room for chunk framing on top of twice the payload limit: the budget only stops bodies no
// route reads (POST routes stop at the limit itself), so it may be loose.
constexpr std::size_t FRAMING_ROOM = 64 * 1024;
// How long a client refused mid-body has to read its answer before the close: closing with its
// bytes unread sends a reset, which can overtake the answer on a real network.
constexpr std::chrono::milliseconds LINGER = 250ms;

// Set by a refusal that leaves the body unread: the connection is no longer at a request
// boundary. A connection's request runs on the thread that serves it, so this is per connection.
thread_local bool closeAfterReply = false;

std::chrono::milliseconds Duration(time_t sec, time_t usec)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(sec) + std::chrono::microseconds(usec));
}

std::optional<std::uint64_t> DeclaredLength(const httplib::Request& request)
{
    auto text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return length;
}

void Refuse(httplib::Response& response, const Answer& answer)
{
    closeAfterReply = true;
    response.status = answer.status;
    response.set_header("Connection", "close");
    response.set_content(answer.body, answer.contentType);
}

Answer TooLarge(std::size_t limit)
{
    return Answer::Error(413, "payload_too_large", "the body is larger than " + std::to_string(limit) + " bytes");
}

void Close(socket_t sock, bool linger)
{
    // Without reading: the unread body stays where it is, and the client's sends stall on it.
    if (linger && ::shutdown(sock, SHUT_WR) == 0) {
        pollfd entry{sock, POLLRDHUP, 0};
        ::poll(&entry, 1, static_cast<int>(LINGER.count()));
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace

// httplib hands every accepted connection to its task queue. This one hands it over at once, on
// the accept thread, and the hand-over only passes the socket to the gate.
class ListeningServer::Intake : public httplib::TaskQueue {
public:
    explicit Intake(ListeningServer& owner)
        : owner(owner)
    {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { owner.Drain(); }

private:
    ListeningServer& owner;
};

ListeningServer::ListeningServer(std::size_t threads)
    : handlerThreads(threads)
{
    new_task_queue = [this] {
        Start();
        return new Intake(*this);
    };
    // A client that waits for leave to send a body past the limit is refused before it sends it.
    set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
        auto length = DeclaredLength(request);
        if (!length || *length <= payload_max_length_) return 100;
        Refuse(response, TooLarge(payload_max_length_));
        return 413;
    });
}

ListeningServer::~ListeningServer() { Drain(); }

int ListeningServer::Bind(const std::string& host, int port)
{
    int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound > 0) ::listen(svr_sock_, 1024);
    return bound;
}

ListeningServer& ListeningServer::Post(const std::string& pattern, Handler handler)
{
    httplib::Server::Post(
        pattern,
        HandlerWithContentReader([this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response,
                                                                      const httplib::ContentReader& reader) {
            std::string body;
            if (!ReadBody(request, response, reader, body)) return;
            auto filled = request;
            filled.body = std::move(body);
            handler(filled, response);
        }));
    return *this;
}

bool ListeningServer::ReadBody(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
                               std::string& body) const
{
    const std::size_t limit = payload_max_length_;
    // httplib's part parser needs callbacks no route here supplies.
    if (request.is_multipart_form_data()) {
        Refuse(response, Answer::Error(415, "unsupported_media_type", "multipart bodies are not accepted"));
        return false;
    }
    if (auto length = DeclaredLength(request); length && *length > limit) {
        Refuse(response, TooLarge(limit));
        return false;
    }
    bool over = false;
    bool whole = reader([&](const char* data, std::size_t size) {
        over = size > limit - body.size();
        if (!over) body.append(data, size);
        return !over;
    });
    if (over) Refuse(response, TooLarge(limit));
    else if (!whole) Refuse(response, Answer::Error(400, "bad_request", "the body could not be read"));
    return whole && !over;
}

void ListeningServer::Start()
{
    handlers = std::make_unique<httplib::ThreadPool>(handlerThreads);
    auto limits = GATE;
    limits.idleTimeout = std::chrono::seconds(keep_alive_timeout_sec_);
    gate = std::make_unique<HeadGate>(limits, [this](HeadGate::Arrival arrival) {
        handlers->enqueue([this, arrival = std::move(arrival)]() mutable { Serve(std::move(arrival)); });
    });
}

void ListeningServer::Drain()
{
    // Handlers that finish after the gate stopped find it closed and close their connections.
    if (gate) gate->Stop();
    if (handlers) handlers->shutdown();
    handlers.reset();
    gate.reset();
}

bool ListeningServer::process_and_close_socket(socket_t sock)
{
    gate->Admit(sock, {}, 0);
    return true;
}

void ListeningServer::Serve(HeadGate::Arrival arrival)
{
    std::size_t allowance = payload_max_length_ > std::numeric_limits<std::size_t>::max() / 4 ? std::numeric_limits<std::size_t>::max() / 2
                                                                                              : 2 * payload_max_length_ + FRAMING_ROOM;
    ConnectionStream stream(
        arrival.sock, std::move(arrival.bytes),
        {Duration(read_timeout_sec_, read_timeout_usec_), Duration(write_timeout_sec_, write_timeout_usec_), BODY_DEADLINE, allowance});
    bool last = arrival.served + 1 >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
    bool clientCloses = false;
    closeAfterReply = false;
    bool answered = process_request(stream, last, clientCloses, nullptr);
    if (answered && !last && !clientCloses && !closeAfterReply && !stream.Broken() && svr_sock_ != INVALID_SOCKET)
        return gate->Admit(arrival.sock, stream.TakeUnread(), arrival.served + 1);
    Close(arrival.sock, closeAfterReply && !stream.Broken());
}

} // namespace Tovra::Sandbox
