#pragma once

#include <tovra/engine/core/Settings.h>
#include <tovra/engine/platform/UrlOpener.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Tovra::Engine {

/// Opens URLs by starting a browser command as a child process, e.g. {"xdg-open"}.
///
/// The program command[0] is looked up on PATH and given command[1..] followed by the URL as
/// one more argument, through posix_spawnp: no shell ever sees the URL, so spaces, quotes, ";"
/// or "$(...)" in it are just characters. Children are not waited for; each later Open, and the
/// destructor, collects the ones that have finished without blocking, so finished children do
/// not linger as zombies. The list of children is shared by every opener in the process, so
/// one that is still running when its opener goes away is collected by the next one.
class SpawnUrlOpener final : public UrlOpener {
public:
    /// Uses this command line (the URL is appended to it).
    explicit SpawnUrlOpener(std::vector<std::string> command);
    /// The command from the "browser.command" list setting, {"xdg-open"} when unset.
    static SpawnUrlOpener FromSettings(const Settings& settings);
    ~SpawnUrlOpener() override;

    /// Starts the browser command with the URL. Throws UrlOpenError ("Cannot open the browser:
    /// <reason>", never the URL) for an empty command, an empty URL, a URL with a NUL byte, or a
    /// command that cannot be started.
    void Open(const std::string& url) override;

    /// Collects every child that has exited, without blocking; returns how many are still running.
    static std::size_t ReapChildren();

    /// The command line the URL is appended to.
    const std::vector<std::string>& Command() const { return command; }

private:
    std::vector<std::string> command;
};

} // namespace Tovra::Engine
