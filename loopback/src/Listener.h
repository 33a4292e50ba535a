#pragma once

#include <sys/socket.h>

#include <string>

namespace Tovra::Loopback {

/// The numeric address and port of a socket address.
void Describe(const sockaddr* address, socklen_t length, std::string& ip, int& port);

/// Opens a socket listening on the first address of `host` that binds (port 0: any free one)
/// and sets `bound` to the port it got. The caller owns the descriptor. Throws
/// std::system_error with the reason.
int OpenListener(const std::string& host, int port, int& bound);

} // namespace Tovra::Loopback
