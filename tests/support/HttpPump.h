#pragma once

#include <tovra/engine/net/HttpClient.h>

#include <chrono>
#include <functional>

namespace Tovra::Testing {

/// Drives a client the way an idle host would (wait for socket or timer activity, then Poll)
/// until done() holds or the real-time deadline passes. Returns done()'s final answer.
bool PumpUntil(Engine::HttpClient& client, const std::function<bool()>& done, std::chrono::milliseconds deadline);

} // namespace Tovra::Testing
