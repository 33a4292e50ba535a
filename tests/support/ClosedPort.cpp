/*
 * Binds a loopback socket to a port the kernel picks, reads that port back and keeps the
 * descriptor open until destruction.
 */
#include "support/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace Tovra::Testing {

ClosedPort::ClosedPort()
{
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 in the zeroed address asks for any free port, which getsockname then writes into the
    // same struct. The short-circuit order keeps a failed socket away from bind.
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket >= 0) ::close(socket);
        throw std::runtime_error("ClosedPort: could not bind a port on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { ::close(socket); }

std::string ClosedPort::Url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }

} // namespace Tovra::Testing
