#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <toml++/toml.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

using Tovra::Testing::TempDir;
using namespace std::chrono_literals;

namespace {

// tovra-sandbox as a child process, its stdout and stderr on pipes. The destructor kills and
// reaps a child the test did not stop itself, so a failed assertion leaves nothing running.
class SandboxProcess {
public:
    explicit SandboxProcess(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), TOVRA_SANDBOX_BINARY);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        stdoutFd = out[0];
        stderrFd = err[0];
        if (failed != 0) throw std::runtime_error("cannot start " + std::string(TOVRA_SANDBOX_BINARY));
        // A descriptor that becomes readable when the child ends, so waiting can have a deadline.
        // (glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, hence the raw system call.)
        pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }

    ~SandboxProcess()
    {
        if (!exitStatus) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(stdoutFd);
        ::close(stderrFd);
        if (pidFd >= 0) ::close(pidFd);
    }

    // The first line it writes to stdout, waiting at most `deadline`.
    std::optional<std::string> FirstLine(std::chrono::milliseconds deadline)
    {
        auto until = std::chrono::steady_clock::now() + deadline;
        while (output.find('\n') == std::string::npos) {
            if (!ReadSome(stdoutFd, output, until)) return std::nullopt;
        }
        return output.substr(0, output.find('\n'));
    }

    // Sends `signal` to this child (and only it).
    void Signal(int signal) { ::kill(pid, signal); }

    // Its exit code once it ended within `deadline`; nothing when it did not (or died of a signal).
    std::optional<int> Wait(std::chrono::milliseconds deadline)
    {
        if (pidFd >= 0) {
            pollfd ready{pidFd, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(deadline.count())) != 1) return std::nullopt;
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
        exitStatus = status;
        auto until = std::chrono::steady_clock::now() + 5s;
        while (ReadSome(stdoutFd, output, until)) {
        }
        while (ReadSome(stderrFd, errors, until)) {
        }
        if (!WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

    const std::string& Output() const { return output; }
    const std::string& Errors() const { return errors; }

private:
    // Appends what `fd` has within the deadline; false at end of stream or deadline.
    static bool ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point until)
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

    pid_t pid = -1;
    int pidFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    std::optional<int> exitStatus;
    std::string output;
    std::string errors;
};

} // namespace

TEST(SandboxProgram, ListensWritesClientSettingsAndStopsOnSigterm)
{
    ASSERT_NE(std::string(TOVRA_SANDBOX_BINARY), "");
    TempDir folder;
    auto settingsFile = folder / "client.toml";
    SandboxProcess sandbox({"--port", "0", "--write-settings", settingsFile.string()});

    auto line = sandbox.FirstLine(10s);
    ASSERT_TRUE(line) << "no line on stdout; stderr: " << sandbox.Errors();
    const std::string prefix = "tovra-sandbox listening on http://127.0.0.1:";
    ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
    std::string baseUrl = line->substr(prefix.size() - std::string("http://127.0.0.1:").size());
    int port = std::stoi(line->substr(prefix.size()));

    struct stat info {};
    ASSERT_EQ(::stat(settingsFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the API key";
    auto settings = toml::parse_file(settingsFile.string());
    EXPECT_EQ(settings.at_path("api.root_url").value_or(std::string()), baseUrl);
    EXPECT_EQ(settings.at_path("api.root_url_test").value_or(std::string()), baseUrl);
    std::string key = settings.at_path("api.key").value_or(std::string());
    EXPECT_EQ(key.size(), 64u);

    // The key in the file is the one the running sandbox takes.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    auto reply = client.Post("/sdk/server/generate_url", {{"x-tovra-api-key", key}}, R"({"user":{"id":"p"}})", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    client.stop();

    sandbox.Signal(SIGTERM);
    EXPECT_EQ(sandbox.Wait(10s), 0) << sandbox.Errors();
    EXPECT_EQ(sandbox.Output().find(key), std::string::npos) << "the key is never printed";
    EXPECT_EQ(sandbox.Errors().find(key), std::string::npos) << "the key is never printed";
}

TEST(SandboxProgram, BadArgumentsPrintUsageAndExitWithTwo)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--port"}, {"--port", "http"}, {"--port", "70000"}, {"--port", "-1"}, {"--settings"}, {"--write-settings", ""}}) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        SandboxProcess sandbox(arguments);
        EXPECT_EQ(sandbox.Wait(10s), 2);
        EXPECT_NE(sandbox.Errors().find("usage: tovra-sandbox"), std::string::npos) << sandbox.Errors();
        EXPECT_TRUE(sandbox.Output().empty());
    }
    SandboxProcess help({"--help"});
    EXPECT_EQ(help.Wait(10s), 0);
    EXPECT_NE(help.Output().find("usage: tovra-sandbox"), std::string::npos);
}

TEST(SandboxProgram, UnreadableSettingsFileEndsWithAnError)
{
    TempDir folder;
    SandboxProcess sandbox({"--settings", (folder / "absent.toml").string()});
    EXPECT_EQ(sandbox.Wait(10s), 1);
    EXPECT_NE(sandbox.Errors().find("absent.toml"), std::string::npos) << sandbox.Errors();
}
