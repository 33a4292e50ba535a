/*
 * Forwards each call to the HttpMulti it owns, which holds all the state.
 */
#include <tovra/engine/net/HttpClient.h>

#include "net/HttpMulti.h"

namespace Tovra::Engine {

HttpClient::HttpClient(HttpClientOptions options)
    : multi(std::make_unique<HttpMulti>(std::move(options)))
{}

// Defaulted here because deleting the HttpMulti needs its complete type.
HttpClient::~HttpClient() = default;

// A waiter resumed inside may destroy this client, so nothing may touch members afterwards.
void HttpClient::Poll() { multi->Poll(); }

bool HttpClient::WaitForActivity(int timeoutMs) { return multi->WaitForActivity(timeoutMs); }

std::size_t HttpClient::ActiveCount() const { return multi->ActiveCount(); }
std::size_t HttpClient::PooledHandleCount() const { return multi->PooledHandleCount(); }

const HttpClientOptions& HttpClient::Options() const { return multi->Options(); }

void HttpClient::SetObserver(std::shared_ptr<HttpObserver> observer) { multi->SetObserver(std::move(observer)); }

} // namespace Tovra::Engine
