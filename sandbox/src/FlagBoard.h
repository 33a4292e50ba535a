#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tovra::Sandbox {

/// The feature flags the Flagsmith stand-in answers, safe to change from any thread while
/// handlers read them. It starts with the two flags the card knows, both disabled; setting a
/// name it does not have adds that flag at the end, so tests can also check that the client
/// ignores unknown names.
class FlagBoard {
public:
    FlagBoard();

    /// Sets flag `name` on or off, adding it when new.
    void Set(const std::string& name, bool enabled);
    /// A copy of every (name, enabled), in the order they are answered.
    std::vector<std::pair<std::string, bool>> Flags() const;

private:
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, bool>> flags;
};

} // namespace Tovra::Sandbox
