/*
 * Opens a URL by starting a configured command with the URL as its last argument, and returns
 * without waiting for it to end. The process ids go into a list shared by all openers, from which
 * each Open and each destructor collects children that have ended, so they do not linger as
 * zombies.
 */
#include <tovra/engine/platform/SpawnUrlOpener.h>

#include <tovra/engine/platform/UrlOpenError.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <system_error>

namespace Tovra::Engine {

namespace {

// Children started by any opener that have not been collected yet.
std::mutex childrenMutex;
std::vector<pid_t> children;

void Remember(pid_t pid)
{
    std::lock_guard lock(childrenMutex);
    children.push_back(pid);
}

[[noreturn]] void FailOpen(std::string_view reason) { throw UrlOpenError("Cannot open the browser: " + std::string(reason)); }

} // namespace

SpawnUrlOpener::SpawnUrlOpener(std::vector<std::string> c)
    : command(std::move(c))
{}

SpawnUrlOpener SpawnUrlOpener::FromSettings(const Settings& settings)
{
    auto command = settings.GetStringList("browser.command");
    if (command.empty()) command = {"xdg-open"};
    return SpawnUrlOpener(std::move(command));
}

// Children still running are neither stopped nor waited for; they stay in the list for another
// opener to collect.
SpawnUrlOpener::~SpawnUrlOpener() { ReapChildren(); }

std::size_t SpawnUrlOpener::ReapChildren()
{
    std::lock_guard lock(childrenMutex);
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        // WNOHANG keeps this from blocking, and asking by pid leaves the process's other children
        // alone.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // 0: still running. -1 with ECHILD: someone else collected it; nothing left to wait for.
        return r == pid || (r < 0 && errno != EINTR);
    });
    return children.size();
}

void SpawnUrlOpener::Open(const std::string& url)
{
    ReapChildren();
    // A NUL byte would cut the URL short, because argv holds C strings.
    const char* problem = nullptr;
    if (command.empty() || command.front().empty()) problem = "no browser command is configured";
    else if (url.empty()) problem = "the URL is empty";
    else if (url.find('\0') != std::string::npos) problem = "the URL contains a NUL byte";
    if (problem) FailOpen(problem);

    std::vector<std::string> args = command;
    args.push_back(url);
    // These pointers lead into args, which must stay unchanged until the spawn returns. No shell
    // is involved, so spaces or & in the URL arrive as they are.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The browser should not inherit what this process does with signals: blocked signals from a
    // worker thread, or SIGPIPE ignored for sockets.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags the mask and the default signals set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns its error number, so errno is not consulted.
    if (rc != 0) FailOpen("'" + command.front() + "' could not be started (" + std::generic_category().message(rc) + ")");
    Remember(pid);
}

} // namespace Tovra::Engine
