#include <tovra/engine/net/HttpRequest.h>

#include <tovra/engine/net/HttpHeaderBlock.h>

#include "net/HttpMulti.h"
#include "net/HttpTransfer.h"

namespace Tovra::Engine {

HttpRequest::HttpRequest(HttpClient& client, HttpMethod method, std::string url)
    : transfer(std::make_unique<HttpTransfer>(*client.multi, method, std::move(url)))
{}

// Defined where HttpTransfer is complete, since unique_ptr needs that to delete it.
HttpRequest::~HttpRequest() = default;

void HttpRequest::SetHeader(std::string_view name, std::string_view value) { transfer->SetHeader(name, value); }
void HttpRequest::SetHeaders(const HttpHeaderBlock& block) { transfer->SetHeaders(block); }

void HttpRequest::SetBody(std::string bytes) { transfer->SetBody(std::move(bytes)); }

void HttpRequest::SetForm(std::vector<std::pair<std::string, std::string>> fields) { transfer->SetForm(std::move(fields)); }

void HttpRequest::SetTimeout(int seconds) { transfer->SetTimeout(seconds); }

void HttpRequest::SetSendOnce(bool once) { transfer->SetSendOnce(once); }

void HttpRequest::Send() { transfer->Start(); }

bool HttpRequest::IsDone() const { return transfer->CurrentStage() == HttpTransfer::Stage::Done; }

HttpResult HttpRequest::Result() const { return transfer->Result(); }

long HttpRequest::ResponseCode() const { return transfer->ResponseCode(); }

const std::string& HttpRequest::Error() const { return transfer->Error(); }

// Grows while the transfer runs, and is empty after TakeBody.
const std::string& HttpRequest::Body() const { return transfer->Body(); }

std::string HttpRequest::TakeBody() { return transfer->TakeBody(); }

const std::string& HttpRequest::RequestBody() const { return transfer->RequestBody(); }

HttpRequest::Awaiter HttpRequest::operator co_await() { return Awaiter(*this); }

HttpRequest::Awaiter::Awaiter(HttpRequest& request)
    : request(request)
{}

bool HttpRequest::Awaiter::await_ready() const { return request.IsDone(); }

bool HttpRequest::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    if (request.IsDone()) return false;
    // Throws inside the awaiting coroutine if the request was never sent or already has a waiter.
    request.transfer->SetWaiter(waiter);
    return true;
}

// A failed transfer does not throw here: a 404 resumes normally, with Result() at ProtocolError.
HttpRequest& HttpRequest::Awaiter::await_resume() const { return request; }

} // namespace Tovra::Engine
