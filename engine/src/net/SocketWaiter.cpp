#include "net/SocketWaiter.h"

#include "net/EpollSocketWaiter.h"
#include "net/PollSocketWaiter.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/net/HttpError.h>

#include <string>

namespace Tovra::Engine {

std::unique_ptr<SocketWaiter> SocketWaiter::Create()
{
#if defined(__linux__)
    try {
        return std::make_unique<EpollSocketWaiter>();
    } catch (const HttpError& e) {
        // poll() needs no descriptor of its own: slower with many transfers, but it works.
        Log::Warning(std::string(e.what()) + "; waiting with poll() instead");
    }
#endif
    return std::make_unique<PollSocketWaiter>();
}

} // namespace Tovra::Engine
