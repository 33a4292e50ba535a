#pragma once

#include <mutex>
#include <set>
#include <string>

namespace Tovra::Sandbox {

/// The one-time account-link codes the web shop handed out and the approve route has not yet
/// taken, safe to use from any handler thread. Kept as their SHA-256 only.
class LinkCodeBook {
public:
    /// A new code (32 random bytes, URL-safe base64, so it needs no escaping in a URL).
    std::string Issue();
    /// True once for a code Issue handed out; false for any other and on every later call.
    bool Take(const std::string& code);

private:
    std::mutex mutex;
    std::set<std::string> codes;
};

} // namespace Tovra::Sandbox
