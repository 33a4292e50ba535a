#include "ListeningServer.h"

#include <sys/socket.h>

namespace Tovra::Sandbox {

int ListeningServer::Bind(const std::string& host, int port)
{
    int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound > 0) ::listen(svr_sock_, 1024);
    return bound;
}

} // namespace Tovra::Sandbox
