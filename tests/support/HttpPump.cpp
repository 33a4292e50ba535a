/*
 * Alternates waits for client activity with Poll, testing done() before the clock, so a condition
 * already met succeeds even with a zero deadline.
 */
#include "support/HttpPump.h"

#include <tovra/engine/net/HttpClientAccess.h>

namespace Tovra::Testing {

bool PumpUntil(Engine::HttpClient& client, const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        Tovra::Engine::HttpClientAccess::WaitForActivity(client, 5);
        client.Poll();
    }
    return true;
}

} // namespace Tovra::Testing
