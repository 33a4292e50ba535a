#pragma once

#include "SignInSession.h"

#include <filesystem>
#include <map>
#include <string>

namespace Tovra::Sandbox {

/// What a sandbox keeps across runs in a state folder of its own, when it is given one: the
/// signing key of its tokens and the refresh grants in force, which is all a sign-in needs to
/// outlive a restart (as it would with a real provider). Nothing else is kept.
///
/// The folder is made 0700 and every file 0600, written whole: a new file beside the old one,
/// flushed, then renamed over it, so a crash leaves the old or the new one, never half of one.
/// Refresh tokens are kept only as their SHA-256 (the book's own keys); the signing key is the
/// one secret on disk, which is why its file is its owner's alone.
class SandboxState {
public:
    /// Uses (and makes) `folder`. Throws std::runtime_error naming the folder when it cannot.
    explicit SandboxState(std::filesystem::path folder);

    /// The kept signing key; a new random one is made and written when none is kept (or the
    /// kept one is unreadable). Throws std::runtime_error when it cannot be written.
    std::string SigningKey() const;
    /// The kept refresh grants, by SHA-256 of the token; none when nothing (or nothing readable) is kept.
    std::map<std::string, SignInSession> RefreshGrants() const;
    /// Replaces the kept refresh grants. Throws std::runtime_error when they cannot be written.
    void KeepRefreshGrants(const std::map<std::string, SignInSession>& grants) const;

private:
    void WriteWhole(const std::filesystem::path& file, const std::string& text) const;

    std::filesystem::path folder;
};

} // namespace Tovra::Sandbox
