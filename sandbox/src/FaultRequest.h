#pragma once

#include <tovra/sandbox/FaultPlan.h>

#include <string>

namespace Tovra::Sandbox {

/// A fault as the admin endpoint takes it: {"path":..., "status":..., "body":..., "delayMs":...,
/// "drop":bool, "truncate":bool, "nonJson":bool, "largeBytes":n, "times":n}; only "path" is
/// required. Unknown members are refused, so a misspelt one cannot silently do nothing.
struct FaultRequest {
    std::string path;
    FaultPlan plan;
    std::string error; ///< why the body was refused; empty when it was read

    /// Reads a request body; on failure `error` names the offending member.
    static FaultRequest Parse(const std::string& body);
};

} // namespace Tovra::Sandbox
