#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace Tovra::Sandbox {

/// A misbehaviour to inject on one route, for tests of the client's failure paths.
struct FaultPlan {
    std::optional<int> status;          ///< answer with this status (and `body` or the normal body)
    std::optional<std::string> body;    ///< answer with exactly this body
    std::chrono::milliseconds delay{0}; ///< wait this long before answering
    bool dropConnection = false;        ///< close the connection without any answer
    bool truncateBody = false;          ///< announce the full length, send half, then close
    bool nonJsonBody = false;           ///< answer 200 with a body that is not JSON
    std::size_t largeBodyBytes = 0;     ///< answer 200 with a JSON body this large
    int times = -1;                     ///< how many requests it applies to; -1 = until cleared
};

} // namespace Tovra::Sandbox
