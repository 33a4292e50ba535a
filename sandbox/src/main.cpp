// tovra-sandbox: the local stand-in for the shop backend, as a program. It prints where it
// listens, optionally writes the settings a client needs to talk to it, and serves until
// SIGINT or SIGTERM.

#include <tovra/sandbox/Sandbox.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <toml++/toml.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

using Tovra::Sandbox::Sandbox;
using Tovra::Sandbox::SandboxConfig;

namespace {

constexpr const char* USAGE
    = "usage: tovra-sandbox [--settings FILE] [--port N] [--state-dir DIR] [--write-settings FILE]\n"
      "  --settings FILE        read sandbox.host, sandbox.port, api.key, sandbox.token_secret,\n"
      "                         sandbox.issuer, sandbox.currency, flagsmith.api_key,\n"
      "                         signin.app_client_id, sandbox.redirect_uri, sandbox.token_lifetime\n"
      "                         and sandbox.admin_secret from a TOML file\n"
      "                         (TOVRA_* environment variables override them)\n"
      "  --port N               listen on port N (0: any free port)\n"
      "  --state-dir DIR        keep the hosted login's signing key and refresh grants in DIR, so\n"
      "                         sign-ins outlive a restart (sandbox.state_directory; none: nothing kept)\n"
      "  --write-settings FILE  write a client settings file (mode 0600: it holds the keys)\n"
      "                         whose [api] root_url, root_url_test and key, [flagsmith] api_key and host,\n"
      "                         and [signin] app_client_id, cognito_domain, redirect_scheme and redirect_host match this sandbox\n"
      "  --help                 show this text\n"
      "The admin routes (/__admin/...) take only JSON requests carrying sandbox.admin_secret in the\n"
      "X-Tovra-Admin-Secret header; without that setting no one can use them.\n"
      "Runs until SIGINT or SIGTERM.\n";

// What the command line said. An empty string or an empty optional means "not given", and main
// then leaves that setting as the file or the environment made it.
struct Options {
    std::string settingsFile;
    // Optional rather than a plain number, because 0 is a real choice: any free port.
    std::optional<int> port;
    std::string writeSettingsFile;
    std::string stateDirectory;
    bool help = false;
};

// The options, or nothing (after saying why on stderr) when they make no sense.
std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Moves i on to the next word, so the loop does not take an option's value for an argument
        // of its own. Null when the command line ends there.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (argument == "--help" || argument == "-h") {
            // The loop goes on after this, so a bad argument that follows --help still fails the
            // parse.
            options.help = true;
        } else if (argument == "--settings" || argument == "--write-settings" || argument == "--state-dir") {
            const char* file = value();
            // An empty name is refused too, since an empty string in Options stands for "not
            // given".
            if (!file || !*file) {
                fmt::print(stderr, "tovra-sandbox: {} needs a {}\n", argument, argument == "--state-dir" ? "folder" : "file name");
                return std::nullopt;
            }
            (argument == "--settings" ? options.settingsFile : argument == "--state-dir" ? options.stateDirectory : options.writeSettingsFile)
                = file;
        } else if (argument == "--port") {
            const char* text = value();
            int port = -1;
            std::string_view digits = text ? text : "";
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
            // The end test refuses trailing text: "80x" parses as 80 but stops before the x. "-1"
            // and "65536" parse whole and fail the range, and a number too big for int comes back
            // as an error.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535) {
                fmt::print(stderr, "tovra-sandbox: --port needs a number from 0 to 65535\n");
                return std::nullopt;
            }
            options.port = port;
        } else {
            fmt::print(stderr, "tovra-sandbox: unknown argument {}\n", argument);
            return std::nullopt;
        }
    }
    return options;
}

// Writes the client's settings with owner-only permissions, also over an existing file.
bool WriteClientSettings(const std::string& file, const Sandbox& sandbox)
{
    // The client builds its redirect URI as scheme + host, so the registered one is split there.
    const std::string& redirect = sandbox.RedirectUri();
    std::size_t hostStart = redirect.find("://");
    hostStart = hostStart == std::string::npos ? redirect.size() : hostStart + 3;
    toml::table settings{
        {"api", toml::table{{"root_url", sandbox.BaseUrl()}, {"root_url_test", sandbox.BaseUrl()}, {"key", sandbox.ApiKey()}}},
        {"flagsmith", toml::table{{"api_key", sandbox.FlagsmithKey()}, {"host", sandbox.BaseUrl()}}},
        // The hosted login lives on the sandbox too; the client takes a domain with its scheme.
        {"signin",
         toml::table{{"app_client_id", sandbox.AppClientId()},
                     {"cognito_domain", sandbox.BaseUrl()},
                     {"redirect_scheme", redirect.substr(0, hostStart)},
                     {"redirect_host", redirect.substr(hostStart)}}},
        // The shop's pages: the channel choice and the help video.
        {"store", toml::table{{"channel_selection_host", sandbox.BaseUrl()}}},
        {"shell", toml::table{{"help_video_url", sandbox.BaseUrl() + "/help/video"}}}};
    std::ostringstream text;
    text << "# Written by tovra-sandbox: the client talks to the sandbox at these roots with this key.\n" << settings << "\n";
    std::string bytes = text.str();

    // The mode given here counts only when the file is created. An existing file is emptied but
    // keeps its old permissions until the fchmod below.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Done before the first byte is written, so the keys do not land in a file others can still
    // read. If it fails, the loop is skipped and nothing is written.
    bool written = ::fchmod(fd, 0600) == 0;
    // write may take fewer bytes than asked: after 600 of 1000, the next round starts at byte 600
    // with 400 left.
    for (std::size_t done = 0; written && done < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A call interrupted by a signal wrote nothing, so the same bytes are tried again.
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) done += static_cast<std::size_t>(put);
    }
    // close comes first in the expression so that the descriptor is released after a failed write
    // as well. An error from close counts as a failed write.
    return ::close(fd) == 0 && written;
}

} // namespace

// Exits with 2 for a bad command line, 1 when the sandbox cannot start, write its settings or wait
// for signals, and 0 after --help or a stop signal.
int main(int argc, char** argv)
{
    auto options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(USAGE, stdout);
        return 0;
    }

    // Blocked before any thread starts, so every server thread inherits the mask and the
    // signals wait for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    try {
        SandboxConfig config;
        // Settings are layered: first the file or, without one, the environment, then the command
        // line, so --port and --state-dir win over both.
        if (!options->settingsFile.empty()) config = SandboxConfig::FromSettingsFile(options->settingsFile);
        else config.ApplyEnvironment();
        if (options->port) config.port = *options->port;
        if (!options->stateDirectory.empty()) config.stateDirectory = options->stateDirectory;

        Sandbox sandbox(std::move(config));
        // Written after the sandbox is built, because the roots and keys in the file are read from
        // it, and before the "listening" line, so a script that waits for that line finds the file
        // complete.
        if (!options->writeSettingsFile.empty() && !WriteClientSettings(options->writeSettingsFile, sandbox)) {
            fmt::print(stderr, "tovra-sandbox: cannot write {}\n", options->writeSettingsFile);
            return 1;
        }
        fmt::print("tovra-sandbox listening on {}\n", sandbox.BaseUrl());
        // Output to a pipe is held back in a buffer; without the flush, a script reading the
        // address would wait while the program sits in sigwait.
        std::fflush(stdout);

        int received = 0;
        // Holds the main thread here until a stop signal arrives. sigwait returns its error number
        // directly, so zero is the only success.
        if (sigwait(&stopSignals, &received) != 0) {
            fmt::print(stderr, "tovra-sandbox: cannot wait for signals\n");
            return 1;
        }
        // The set holds just two signals, so anything but SIGINT is SIGTERM. The sandbox is
        // destroyed on leaving the try block, before main returns.
        fmt::print(stderr, "tovra-sandbox: stopping ({})\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    } catch (const std::exception& e) {
        // Exceptions from loading the settings or building the sandbox end up here as one line on
        // stderr.
        fmt::print(stderr, "tovra-sandbox: {}\n", e.what());
        return 1;
    }
    return 0;
}
