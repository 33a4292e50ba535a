/*
 * Takes a request in on the library's thread and either passes it on to a handler or refuses it.
 * The library calls Access several times for one request, and the exchange's stage decides what a
 * call does: Begin copies the head, Receive gathers the body, Dispatch hands the whole over, and
 * Answer queues the result after the resume. RefuseNow queues a refusal before the body is read,
 * while RefuseMidBody writes one straight to the socket. Both take the connection off the watch
 * and set the stage to Answering.
 */
#include "HttpServerCore.h"
#include "Listener.h"

#include <netinet/in.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace Tovra::Loopback {

namespace {

// Gives nothing for a header that is absent, not plain decimal or too big for 64 bits. Begin then
// has no length to judge by, and the limit is left to Receive.
std::optional<std::uint64_t> DeclaredLength(const Request& request)
{
    if (!request.has_header("Content-Length")) return std::nullopt;
    auto text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // from_chars stops at the first non-digit without an error, so `12x` would pass as 12 without
    // the check on `end`.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return length;
}

} // namespace

MHD_Result HttpServer::Core::Access(void* cls, MHD_Connection*, const char*, const char* method, const char*, const char* upload,
                                    std::size_t* uploadSize, void** context)
{
    auto& core = *static_cast<Core*>(cls);
    auto* holder = static_cast<Holder*>(*context);
    if (!holder) return MHD_NO;
    auto& exchange = **holder;
    // Ahead of the switch, as this may be the first call after a resume, and Stop waits for the
    // count.
    core.CalledBack(exchange);
    switch (exchange.stage) {
    case Exchange::Stage::Head: return core.Begin(exchange, method);
    // An upload size of 0 marks the end of the body. A request without one gets that call right
    // after Begin, so both reach Dispatch the same way.
    case Exchange::Stage::Body: return *uploadSize > 0 ? core.Receive(exchange, upload, uploadSize) : core.Dispatch(*holder);
    case Exchange::Stage::Running: return core.Answer(exchange);
    // Already answered: anything still arriving is marked as taken and dropped.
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
    // Cut at the `?` before unescaping, so that an escaped `%3F` stays part of the path.
    request.path = request.target.substr(0, request.target.find('?'));
    // Unescapes in place and cuts off the leftover tail: `/a%20b` shrinks from 6 characters to the
    // 4 of `/a b`.
    request.path.resize(MHD_http_unescape(request.path.data()));
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* into, MHD_ValueKind, const char* key, std::size_t keySize, const char* value, std::size_t valueSize) {
            // A header with an empty value is not kept, so has_header says no for it.
            if (value && valueSize > 0) static_cast<Headers*>(into)->emplace(std::string(key, keySize), std::string(value, valueSize));
            return MHD_YES;
        },
        &request.headers);
    MHD_get_connection_values_n(
        connection, MHD_GET_ARGUMENT_KIND,
        [](void* into, MHD_ValueKind, const char* key, std::size_t keySize, const char* value, std::size_t valueSize) {
            // An argument without a value is kept, unlike such a header: `?a` gives `a` with an
            // empty string.
            static_cast<Params*>(into)->emplace(std::string(key, keySize), value ? std::string(value, valueSize) : std::string());
            return MHD_YES;
        },
        &request.params);
    if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS); info && info->client_addr)
        Describe(info->client_addr, info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in),
                 request.remote_addr, request.remote_port);
    // Asked of the connection's own socket: with a listener on all interfaces, only this tells
    // which address the client reached.
    if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        sockaddr_storage local{};
        socklen_t length = sizeof(local);
        if (::getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            Describe(reinterpret_cast<sockaddr*>(&local), length, request.local_addr, request.local_port);
    }

    auto length = DeclaredLength(request);
    // Decides the clock: `Content-Length: 5` or any Transfer-Encoding starts the body time, while
    // a length of 0 or no such header takes the connection off the watch.
    bool bodyComes = (length && *length > 0) || request.has_header("Transfer-Encoding");
    auto* link = LinkOf(connection);
    if (link && link->watch) watch->HeadIn(link->watch, bodyComes);
    exchange.postRoute = request.method == "POST";
    // A POST gets the limit as set. For other methods 1048576 becomes 2 * 1048576 + 65536 =
    // 2162688; the test against SIZE_MAX / 4 keeps the doubling from wrapping round.
    exchange.bodyLimit = exchange.postRoute ? options.bodyLimit
                         : options.bodyLimit > SIZE_MAX / 4 ? SIZE_MAX / 2
                                                            : 2 * options.bodyLimit + FRAMING_ROOM;
    exchange.stage = Exchange::Stage::Body;
    // Refused before a byte of the body is read (and before a client that asked for leave sends it).
    if (exchange.postRoute && request.is_multipart_form_data()) return RefuseNow(exchange, 415, "multipart bodies are not accepted");
    // Catches only a declared length. A chunked body has none and is measured in Receive as it
    // comes.
    if (length && *length > exchange.bodyLimit) return RefuseNow(exchange, exchange.postRoute ? 413 : 400, "the body is too large");
    return MHD_YES;
}

MHD_Result HttpServer::Core::Receive(Exchange& exchange, const char* data, std::size_t* size)
{
    auto& body = exchange.request.body;
    // Compares with the room left, which cannot wrap because the body never grows past the limit.
    // With a limit of 100 and 90 bytes in, a piece of 10 is taken and one of 11 refused.
    if (*size > exchange.bodyLimit - body.size()) {
        *size = 0;
        return RefuseMidBody(exchange, exchange.postRoute ? 413 : 400);
    }
    // Appended before the size is zeroed, which tells the library that the whole piece was used.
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
    // Off the clock first, so that the watch does not send its 408 into this answer.
    if (auto* link = LinkOf(exchange.connection); link && link->watch) watch->RequestIn(link->watch);
    Response response;
    options.refuse(response, status, Refusal(status, "the body is too large"));
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + MHD_get_reason_phrase_for(static_cast<unsigned>(status)) + "\r\n";
    for (const auto& [name, value] : response.headers) answer += name + ": " + value + "\r\n";
    answer += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
    // MSG_DONTWAIT keeps a client that is not reading from holding up the event loop, and
    // MSG_NOSIGNAL keeps one that has gone from raising SIGPIPE.
    if (const auto* info = MHD_get_connection_info(exchange.connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        ::send(info->connect_fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(info->connect_fd, SHUT_WR);
    }
    exchange.stage = Exchange::Stage::Answering;
    // Makes the library end the connection; Completed then sees a code other than success and does
    // not put it back on the head clock.
    return MHD_NO;
}

std::string HttpServer::Core::Refusal(int status, const std::string& message) const
{
    // Only 413 names the limit: it goes to POST alone, which is held to exactly this number, while
    // other methods are held to a larger one.
    return status == 413 ? "the body is larger than " + std::to_string(options.bodyLimit) + " bytes" : message;
}

// Answers within the library's own callback, with no suspension or handler thread, so
// `exchange.answer` stays null and Completed has nothing to release.
MHD_Result HttpServer::Core::RefuseNow(Exchange& exchange, int status, const std::string& message)
{
    if (auto* link = LinkOf(exchange.connection); link && link->watch) watch->RequestIn(link->watch);
    auto& response = exchange.response;
    response = Response{};
    options.refuse(response, status, Refusal(status, message));
    // Set after the callback, so that the exchange records the status really sent whatever the
    // callback put there.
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


} // namespace Tovra::Loopback
