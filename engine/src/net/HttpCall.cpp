/*
 * Runs one HTTP request as an awaitable whose failures are data. The constructor builds and sends
 * the request; anything thrown on the way becomes a stored reply instead of escaping. From then on
 * the call holds either a live request or a finished reply, and Get turns the first into the
 * second once the request is done.
 */
#include <tovra/engine/net/HttpCall.h>

#include <tovra/engine/core/ErrorText.h>
#include <tovra/engine/net/HttpClient.h>

#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

namespace Tovra::Engine {

// The lambda may hold `parts` by reference because the delegated constructor calls it before
// returning.
HttpCall::HttpCall(HttpClient& client, HttpCallParts parts)
    : HttpCall(client, [&parts] { return std::move(parts); })
{}

HttpCall::HttpCall(HttpClient& client, const std::function<HttpCallParts()>& prepare)
{
    try {
        HttpCallParts parts = prepare();
        request = std::make_unique<HttpRequest>(client, parts.method, std::move(parts.url));
        for (const auto& [name, value] : parts.headers) request->SetHeader(name, value);
        if (auto* form = std::get_if<HttpCallParts::Fields>(&parts.body)) {
            // A POST passes on even an empty body; another method with an empty string gets no
            // SetBody call.
            request->SetForm(std::move(*form));
        } else if (auto& bytes = std::get<std::string>(parts.body); parts.method == HttpMethod::Post || !bytes.empty()) {
            request->SetBody(std::move(bytes));
        }
        request->SetTimeout(parts.timeoutSeconds);
        request->SetSendOnce(parts.sendOnce);
        request->Send();
    } catch (...) {
        // Dropping the half-built request leaves the reply as the only state, so IsDone is true at
        // once.
        request.reset();
        HttpReply unsent;
        unsent.error = DescribeError(std::current_exception());
        reply.emplace(std::move(unsent));
    }
}

HttpCall::~HttpCall() = default;

bool HttpCall::IsDone() const { return reply || request->IsDone(); }

const HttpReply& HttpCall::Get()
{
    if (!reply) {
        if (!request->IsDone()) throw std::logic_error("HttpCall reply read before the call was done");
        // Braced initialisers run in order, so TakeBody comes after the other reads.
        reply.emplace(HttpReply{.sent = true,
                                .result = request->Result(),
                                .status = request->ResponseCode(),
                                .error = request->Error(),
                                .body = request->TakeBody()});
        // The outcome is moved out: the transfer's buffers need not wait for the routine's end.
        request.reset();
    }
    return *reply;
}

HttpCall::Awaiter HttpCall::operator co_await() { return Awaiter(*this); }

HttpCall::Awaiter::Awaiter(HttpCall& call)
    : call(call)
{}

bool HttpCall::Awaiter::await_ready() const { return call.IsDone(); }

bool HttpCall::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    if (call.IsDone()) return false;
    // Not done means no reply yet, so `request` is non-null here.
    HttpRequest::Awaiter onRequest(*call.request);
    return onRequest.await_suspend(waiter);
}

const HttpReply& HttpCall::Awaiter::await_resume() const { return call.Get(); }

} // namespace Tovra::Engine
