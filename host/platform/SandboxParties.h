#pragma once

#include <tovra/engine/core/Settings.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace Tovra::Sandbox {
class Sandbox;
}

namespace Tovra::Host {

/// The outside parties of the sample app on the desktop, and the in-process sandbox that stands
/// in for those the settings do not name.
///
/// A party is named by its address: the backend by "api.root_url_test" or "api.root_url", the
/// hosted login by "signin.cognito_domain", the card's flags service by "flagsmith.host". For
/// every party left unnamed the sandbox stands in: its address goes into the settings, and so do
/// its keys (api.key, signin.app_client_id, flagsmith.api_key) where the user gave none. A value
/// the user gave is never replaced. The sandbox starts only when at least one party is unnamed;
/// it reads its own [sandbox] section and the user's keys from the same file, so it accepts them.
class SandboxParties {
public:
    /// Which parties the settings leave to the sandbox.
    struct Unnamed {
        bool backend = false;
        bool signIn = false;
        bool flags = false;
        bool Any() const { return backend || signIn || flags; }
    };

    /// What `settings` leave unnamed.
    static Unnamed Find(const Engine::Settings& settings);

    /// Starts the sandbox when a party is unnamed and fills its values into `settings` (only keys
    /// that are unset). `settingsFile` is the file `settings` came from, if any. Throws
    /// std::runtime_error when the sandbox cannot start.
    SandboxParties(Engine::Settings& settings, const std::optional<std::filesystem::path>& settingsFile);
    ~SandboxParties();
    SandboxParties(const SandboxParties&) = delete;
    SandboxParties& operator=(const SandboxParties&) = delete;

    /// What the sandbox stands in for (all false when it did not start).
    const Unnamed& StandsIn() const { return standsIn; }
    /// The sandbox, or null when the settings name every party. Owned by this object.
    Sandbox::Sandbox* Backend() const { return sandbox.get(); }

private:
    Unnamed standsIn;
    std::unique_ptr<Sandbox::Sandbox> sandbox;
};

} // namespace Tovra::Host
