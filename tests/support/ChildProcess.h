#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Tovra::Testing {

/// A program started as a child process (posix_spawn with an argument vector: no shell), its
/// stdout and stderr on pipes. The destructor kills and reaps a child the test did not see end,
/// so a failed assertion leaves nothing running. Only this child is ever signalled.
class ChildProcess {
public:
    /// Starts `program` with `arguments`, with `environment` entries ("NAME=value") added to
    /// (or replacing) the test's own. Throws std::runtime_error when it cannot be started.
    ChildProcess(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The first line it writes to stdout, waiting at most `deadline`.
    std::optional<std::string> FirstLine(std::chrono::milliseconds deadline);
    /// Reads its stdout and stderr until either holds `text`, waiting at most `deadline`; false
    /// when the text did not come in time or the child closed both first.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds deadline);
    /// Sends `signal` to this child.
    void Signal(int signal);
    /// Its exit code once it ended within `deadline` (all output then read); nothing when it
    /// did not end in time or died of a signal.
    std::optional<int> Wait(std::chrono::milliseconds deadline);

    /// The signal that ended it, once Wait saw it end; nothing when it exited or still runs.
    std::optional<int> KilledBy() const;

    /// Its process id (for reading /proc; signal it through Signal only).
    pid_t Pid() const { return pid; }

    const std::string& Output() const { return output; }
    const std::string& Errors() const { return errors; }

private:
    static bool ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point until);

    pid_t pid = -1;
    int pidFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    std::optional<int> exitStatus;
    std::string output;
    std::string errors;
};

} // namespace Tovra::Testing
