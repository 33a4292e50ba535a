/*
 * Runs a program with its stdout and stderr piped back, and lets the caller wait under a deadline
 * for text or for the exit. Reads go through one helper that polls first and then appends to a
 * buffer per stream, so text read by one wait stays visible to the next. Waiting for the exit also
 * reaps the child and stores its raw status, which later decides whether the destructor must kill
 * it and which signal is reported.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace Tovra::Testing {

using namespace std::chrono_literals;

ChildProcess::ChildProcess(std::string program, std::vector<std::string> arguments, std::vector<std::string> environment)
{
    // The program is both argv[0] and the path to run: posix_spawn does no PATH search, so a bare
    // name is looked up in the working directory.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        // Names are compared with their '=': an extra "PATH=/x" replaces "PATH=/bin" but leaves
        // "PATHEXT=y" alone.
        for (auto& extra : environment)
            if (entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    for (auto& extra : environment) envStrings.push_back(extra);
    std::vector<char*> envp;
    for (auto& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the copies dup2 makes below lack the
    // flag, so its stdout and stderr survive.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    stdoutFd = out[0];
    stderrFd = err[0];
    if (failed != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    // A descriptor that becomes readable when the child ends, so waiting can have a deadline.
    // (glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, hence the raw system call.)
    pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

ChildProcess::~ChildProcess()
{
    // A stored status means the child was reaped and its pid may already belong to another
    // process, so it must not be signalled.
    if (!exitStatus) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(stdoutFd);
    ::close(stderrFd);
    if (pidFd >= 0) ::close(pidFd);
}

std::optional<std::string> ChildProcess::FirstLine(std::chrono::milliseconds deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    // Text after the line stays buffered. A last line without a newline is not returned: the
    // pipe's end gives nullopt, as the deadline does.
    while (output.find('\n') == std::string::npos) {
        if (!ReadSome(stdoutFd, output, until)) return std::nullopt;
    }
    return output.substr(0, output.find('\n'));
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds deadline)
{
    auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (output.find(text) != std::string::npos || errors.find(text) != std::string::npos) return true;
        pollfd ready[2] = {{stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || ::poll(ready, 2, static_cast<int>(left)) <= 0) return false;
        bool read = false;
        if (ready[0].revents) read = ReadSome(stdoutFd, output, until) || read;
        if (ready[1].revents) read = ReadSome(stderrFd, errors, until) || read;
        if (!read) return false; // both ends closed: nothing more will come
    }
}

void ChildProcess::Signal(int signal) { ::kill(pid, signal); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds deadline)
{
    // Drain the pipes while waiting: a child that writes more than a pipe holds would block.
    auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        pollfd ready[3] = {{pidFd, POLLIN, 0}, {stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || ::poll(ready, 3, static_cast<int>(left)) <= 0) return std::nullopt;
        if (ready[1].revents) ReadSome(stdoutFd, output, until);
        if (ready[2].revents) ReadSome(stderrFd, errors, until);
        // The exit ends the loop, not the closing of the pipes, which a surviving grandchild could
        // hold open.
        if (ready[0].revents) break;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
    // Stored even when nullopt is returned below, so that KilledBy can tell death by a signal from
    // a timeout.
    exitStatus = status;
    // Output may still sit in the pipes after the exit. Both drains share one 5 s limit, in case a
    // descendant keeps a write end open.
    auto drain = std::chrono::steady_clock::now() + 5s;
    while (ReadSome(stdoutFd, output, drain)) {}
    while (ReadSome(stderrFd, errors, drain)) {}
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<int> ChildProcess::KilledBy() const
{
    if (!exitStatus || !WIFSIGNALED(*exitStatus)) return std::nullopt;
    return WTERMSIG(*exitStatus);
}

// False covers the deadline, end of file and a read error alike; less than one millisecond left
// counts as expired.
bool ChildProcess::ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point until)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) != 1) return false;
    char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

} // namespace Tovra::Testing
