/*
 * Takes a whole request through its handler and gives the answer back to the library. Dispatch
 * suspends the connection and queues Run on the pool; Run finds the route, has Build make the
 * library's response and resumes the connection, upon which Access calls Answer to queue it. For a
 * provided answer Run then goes on driving the provider on the handler thread, while Provide takes
 * the bytes out on the event loop. Handler threads resume connections but leave `stage` and
 * `suspended` to the library's thread.
 */
#include "HttpServerCore.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

namespace Tovra::Loopback {

MHD_Result HttpServer::Core::Dispatch(const Holder& holder)
{
    auto& exchange = *holder;
    if (auto* link = LinkOf(exchange.connection); link && link->watch) watch->RequestIn(link->watch);
    exchange.stage = Exchange::Stage::Running;
    // Suspended before the hand-over, so that the handler's resume always finds it suspended.
    Suspend(exchange);
    // The task copies the holder, so the exchange outlives a connection that drops while the
    // handler runs. A refusal takes the same road, built and then resumed, so that Answer finds it
    // like any other.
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
    // HEAD shares the GET routes. Methods other than these three get the empty list and so end in
    // 404.
    const auto& routes = request.method == "POST" ? posts : request.method == "GET" || request.method == "HEAD" ? gets : none;
    // The first match in order of adding wins, and the pattern must cover the whole path: `/a`
    // does not match `/a/b`.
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
        // A status still at -1 counts as not chosen by the handler.
        if (exchange.response.status == -1) exchange.response.status = 200;
    } catch (...) {
        // Starts afresh, so nothing half filled in before the throw is sent.
        exchange.response = Response{};
        options.refuse(exchange.response, 500, "the handler failed");
        exchange.response.status = 500;
    }
    Build(holder);
    auto& response = exchange.response;
    bool provided = response.sizedProvider || response.chunkedProvider;
    // The library may begin sending at once, even before the provider has written its first byte;
    // Provide then finds the exchange empty and waits.
    exchange.resume();
    if (!provided) return;

    DataSink sink(exchange);
    bool whole = true;
    try {
        if (response.sizedProvider) {
            // The provider is called again for what is left: of 100 bytes with 60 written, it gets
            // offset 60 and length 40.
            std::size_t length = *response.providedLength;
            while (whole && exchange.Written() < length && !exchange.Over())
                whole = response.sizedProvider(exchange.Written(), length - exchange.Written(), sink);
            // Ending short of the promised length counts as broken, since the client has been told
            // the full length.
            whole = whole && exchange.Written() >= length;
        } else {
            while (whole && !exchange.Over()) whole = response.chunkedProvider(exchange.Written(), sink);
        }
    } catch (...) {
        // The status and headers may be out by now, so a failure can only cut the answer short.
        whole = false;
    }
    exchange.End(whole);
    // Called after the last provider call, so it may free what the provider read from.
    if (response.releaser) response.releaser(whole && !(stopping));
}

// Makes the library's answer on the handler thread; the library's thread queues it.
void HttpServer::Core::Build(const Holder& holder)
{
    auto& exchange = *holder;
    auto& response = exchange.response;
    // Leaves `answer` null, which makes Answer return MHD_NO and the library close the connection
    // without a reply.
    if (response.hangUp) return;
    MHD_Response* answer = nullptr;
    if (response.sizedProvider || response.chunkedProvider) {
        std::uint64_t size = response.sizedProvider ? *response.providedLength : MHD_SIZE_UNKNOWN;
        // The Provision holds its own share in the exchange until the library drops the response
        // and calls ReleaseProvider.
        answer = MHD_create_response_from_callback(size, BLOCK, &Core::Provide, new Provision{this, holder}, &Core::ReleaseProvider);
    } else {
        answer = MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!answer) return;
    // The library frames the body itself, so the handler's own framing headers are left out.
    for (const auto& [name, value] : response.headers)
        if (::strcasecmp(name.c_str(), "Content-Length") != 0 && ::strcasecmp(name.c_str(), "Transfer-Encoding") != 0)
            MHD_add_response_header(answer, name.c_str(), value.c_str());
    auto* link = LinkOf(exchange.connection);
    // With a limit of 3, the third answer on a connection carries the close.
    if (link && ++link->served >= options.maxRequestsPerConnection) MHD_add_response_header(answer, "Connection", "close");
    exchange.answer = answer;
    exchange.answerStatus = static_cast<unsigned>(response.status);
}

MHD_Result HttpServer::Core::Answer(Exchange& exchange)
{
    // Taken out of the exchange, so that Completed does not release it again.
    auto* answer = std::exchange(exchange.answer, nullptr);
    // No answer at all: a hang-up, or no memory to make one.
    if (!answer) return MHD_NO;
    exchange.stage = Exchange::Stage::Answering;
    auto queued = MHD_queue_response(exchange.connection, exchange.answerStatus, answer);
    // Drops our reference only; a queued response is kept by the library until sent.
    MHD_destroy_response(answer);
    return queued;
}

ssize_t HttpServer::Core::Provide(void* cls, std::uint64_t, char* buffer, std::size_t max)
{
    auto& [core, holder] = *static_cast<Provision*>(cls);
    auto& exchange = *holder;
    // This may be the first call since a resume, so the suspension is counted off before another
    // can be made.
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
    // Suspending comes first: were `waiting` set earlier, a Write could resume a connection not
    // yet suspended. If bytes or an end came meanwhile, nobody else will resume it, so it is done
    // here.
    if (!exchange.WaitForBytes()) exchange.resume();
    return 0;
}

void HttpServer::Core::ReleaseProvider(void* cls) { delete static_cast<Provision*>(cls); }

} // namespace Tovra::Loopback
