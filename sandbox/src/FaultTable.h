#pragma once

#include "Answer.h"

#include <tovra/sandbox/FaultPlan.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Tovra::Sandbox {

/// The faults in force, one plan per route path, safe to use from any handler thread.
///
/// A request takes the plan of its path (which counts `times` down and drops the plan when it
/// reaches zero); the handler then waits out the delay, drops the connection, or lets the route
/// answer and passes that answer through Reshape. Truncation is the one effect left to the
/// handler, because it concerns how the bytes go out, not which bytes.
class FaultTable {
public:
    /// Puts `plan` in force for `path`, replacing an earlier one; `times` 0 removes it.
    void Set(const std::string& path, FaultPlan plan);
    /// Removes every plan.
    void Clear();
    /// The plan a request on `path` must suffer, if any, counted as used.
    std::optional<FaultPlan> Take(const std::string& path);

    /// The answer a plan makes of a route's normal answer: its status and body overrides, a 200
    /// that is not JSON, or a 200 whose JSON object is padded (member "pad") to the plan's size.
    /// A 204 or 304 goes out without a body whatever the plan says.
    static Answer Reshape(const FaultPlan& plan, Answer normal);

private:
    std::mutex mutex;
    std::map<std::string, FaultPlan> plans;
};

} // namespace Tovra::Sandbox
