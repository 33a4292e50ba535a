#pragma once

#include "Answer.h"

#include <tovra/loopback/Request.h>

#include <optional>
#include <string>

namespace Tovra::Sandbox {

class FlagBoard;

/// The stand-in for Flagsmith's identities endpoint, as a pure request-to-answer function (the
/// Backend applies faults and records the call). It checks the environment key header (401),
/// then the body's shape, {"identifier": string, "traits": [{"trait_key": string,
/// "trait_value": string}, ...]} (400), and answers the identifier, the board's flags and the
/// traits as sent.
class FlagsmithRoute {
public:
    static constexpr const char* PATH = "/api/v1/identities/";
    static constexpr const char* KEY_HEADER = "X-Environment-Key";

    /// A route that accepts `environmentKey` and answers the flags of `flags` (which must outlive it).
    FlagsmithRoute(std::string environmentKey, const FlagBoard& flags);

    /// The answer to `request`.
    Answer Serve(const Loopback::Request& request) const;
    /// The 401 of Serve for a request without the environment key, or nothing when it has it.
    std::optional<Answer> KeyRefusal(const Loopback::Request& request) const;

private:
    std::string environmentKey;
    const FlagBoard& flags;
};

} // namespace Tovra::Sandbox
