#include "ListeningServer.h"

#include <sys/socket.h>

#include <stdexcept>

namespace Tovra::Sandbox {

namespace {

// The listening socket is a protected member of httplib's servers, so the backlog is widened
// from a subclass of whichever kind is in use.
template <typename Base>
struct WideBacklog : Base {
    using Base::Base;
    int Bind(const std::string& host, int port)
    {
        int bound = port == 0 ? this->bind_to_any_port(host) : (this->bind_to_port(host, port) ? port : -1);
        if (bound > 0) ::listen(this->svr_sock_, 1024);
        return bound;
    }
};

template <typename Server>
std::function<int(const std::string&, int)> Binder(Server& server)
{
    return [raw = &server](const std::string& host, int port) { return raw->Bind(host, port); };
}

} // namespace

ListeningServer::ListeningServer(const std::string& certFile, const std::string& keyFile)
{
    if (certFile.empty() != keyFile.empty())
        throw std::runtime_error("tovra-sandbox: sandbox.tls_cert_file and sandbox.tls_key_file are set together or not at all");
    secure = !certFile.empty();
    if (!secure) {
        auto plain = std::make_unique<WideBacklog<httplib::Server>>();
        bind = Binder(*plain);
        server = std::move(plain);
        return;
    }
    auto tls = std::make_unique<WideBacklog<httplib::SSLServer>>(certFile.c_str(), keyFile.c_str());
    if (!tls->is_valid())
        throw std::runtime_error("tovra-sandbox: cannot load the TLS certificate " + certFile + " with the key " + keyFile +
                                 " (PEM files, the key matching the certificate)");
    bind = Binder(*tls);
    server = std::move(tls);
}

int ListeningServer::Bind(const std::string& host, int port) { return bind(host, port); }

} // namespace Tovra::Sandbox
