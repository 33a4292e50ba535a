/*
 * Answers GET /status with fixed JSON from a background thread that the destructor stops and
 * joins.
 */
#include "DemoServer.h"

#include <httplib.h>

#include <stdexcept>

namespace Tovra::Host {

DemoServer::DemoServer()
    : server(std::make_unique<httplib::Server>())
{
    server->set_keep_alive_timeout(1);
    server->Get("/status", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"service":"tovra-demo","healthy":true,"region":"local","ignored":[1,2,3]})", "application/json");
    });
    // Bound before the thread starts, so port is final and Url is usable once the constructor
    // returns.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("The demo server could not bind a port on 127.0.0.1");
    listener = std::thread([this] { server->listen_after_bind(); });
}

DemoServer::~DemoServer()
{
    // listen_after_bind returns only once the server stops, so joining first would hang.
    server->stop();
    if (listener.joinable()) listener.join();
}

std::string DemoServer::Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

} // namespace Tovra::Host
