// tovra-cli: every SDK call from the command line, run on the same frame loop as a game.
//
// Exit codes: 0 success (the result as JSON on standard output); 2 usage error; 3 request error
// (any status but 200, including no complete answer: a refused, timed-out or dropped connection
// is status 0, with the HTTP layer's reason on the line after the SDK's);
// 4 parse error (a 200 whose body could not be read); 5 any other failure (settings, a malformed
// root URL, standard output that cannot be written). Errors go to standard error.
#include "CliArguments.h"
#include "CliCommand.h"

#include <tovra/core/TovraExceptions.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/core/UnpacedFrameClock.h>
#include <tovra/engine/net/HttpClientAccess.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace Tovra;

namespace {

enum ExitCode { SUCCESS = 0, USAGE = 2, REQUEST_ERROR = 3, PARSE_ERROR = 4, OTHER_ERROR = 5 };

// The longest the loop sleeps between frames when no socket stirs: what isn't HTTP still gets
// a frame at least this often.
constexpr int FRAME_MILLISECONDS = 16;

// Output goes through stdio: iostreams would set up the C++ locales at every start, for nothing
// a single call prints.
void Print(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

void PrintHelp(std::FILE* out)
{
    std::string text = "usage: tovra-cli <subcommand> [options]\n\n"
                       "Calls the shop backend through the Tovra SDK and prints the result as JSON.\n\n"
                       "Common options:\n"
                       "  --env test|production   which API root to use (default: test)\n"
                       "  --root URL              use this API root for both environments\n"
                       "  --settings FILE         settings file (default: $TOVRA_SETTINGS_FILE)\n\n"
                       "Subcommands:\n";
    for (auto& command : Cli::AllCommands())
        text += "  " + command.name + "\n      " + command.summary + "\n      " + command.Usage() + "\n";
    text += "\nExit codes: 0 ok, 2 usage error, 3 request error, 4 parse error, 5 other error.\n";
    Print(out, text);
}

Scripts::Core::TovraEnvironment ParseEnvironment(const std::optional<std::string>& text)
{
    if (!text || *text == "test") return Scripts::Core::TovraEnvironment::Test;
    if (*text == "production") return Scripts::Core::TovraEnvironment::Production;
    throw Cli::UsageError("--env must be test or production");
}

int Run(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        auto args = Cli::CliArguments::Parse(words);
        if (args.Subcommand().empty()) {
            PrintHelp(args.WantsHelp() ? stdout : stderr);
            return args.WantsHelp() ? SUCCESS : USAGE;
        }
        const Cli::CliCommand* command = nullptr;
        for (auto& c : Cli::AllCommands())
            if (c.name == args.Subcommand()) command = &c;
        if (!command) throw Cli::UsageError("unknown subcommand '" + args.Subcommand() + "' (see tovra-cli --help)");
        if (args.WantsHelp()) {
            Print(stdout, "usage: tovra-cli " + command->name + " " + command->Usage() + "\n  " + command->summary + "\n");
            return SUCCESS;
        }

        Engine::EngineOptions options;
        options.frameClock = std::make_unique<Engine::UnpacedFrameClock>();
        auto settingsFile = args.Optional("settings");
        if (!settingsFile)
            if (const char* env = std::getenv("TOVRA_SETTINGS_FILE"); env && *env) settingsFile = env;
        if (settingsFile) options.settings = Engine::Settings::FromFile(*settingsFile);
        if (auto root = args.Optional("root")) {
            options.settings.Set("api.root_url", *root);
            options.settings.Set("api.root_url_test", *root);
        }
        auto environment = ParseEnvironment(args.Optional("env"));
        Engine::Engine engine(std::move(options));

        auto task = command->Run(args, environment);
        // Frames run as soon as there is work: between them the loop sleeps only until a socket
        // is ready or libcurl's next timer is due, so a call takes as long as the exchange.
        while (!task.IsDone()) {
            engine.Tick();
            if (!task.IsDone()) Tovra::Engine::HttpClientAccess::WaitForActivity(engine.GetHttp(), FRAME_MILLISECONDS);
        }
        Print(stdout, task.Get() + "\n");
        return SUCCESS;
    } catch (const Cli::UsageError& e) {
        Print(stderr, "tovra-cli: " + std::string(e.what()) + "\n");
        return USAGE;
    } catch (const Core::Exceptions::TovraRequestError& e) {
        Print(stderr, Engine::Log::Printable(e.what()) + "\n");
        // The SDK's line says what the server answered; this one says why there was no answer.
        if (e.TransportError && !e.TransportError->empty()) Print(stderr, Engine::Log::Printable(*e.TransportError) + "\n");
        return REQUEST_ERROR;
    } catch (const Core::Exceptions::TovraParseError& e) {
        Print(stderr, Engine::Log::Printable(e.what()) + "\n");
        return PARSE_ERROR;
    } catch (const std::exception& e) {
        Print(stderr, "tovra-cli: " + Engine::Log::Printable(e.what()) + "\n");
        return OTHER_ERROR;
    }
}

// A sanitizer build exits the ordinary way, so that its leak check runs.
#if defined(__SANITIZE_ADDRESS__)
#define TOVRA_CLI_FULL_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVRA_CLI_FULL_EXIT 1
#endif
#endif
#ifdef TOVRA_CLI_FULL_EXIT
constexpr bool FULL_EXIT = true;
#else
constexpr bool FULL_EXIT = false;
#endif

} // namespace

int main(int argc, char** argv)
{
    int code = Run(argc, argv);
    // A result that never arrived (on a full disk, say) is no success.
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && code == SUCCESS) {
        Print(stderr,
              std::string("tovra-cli: cannot write to standard output") + (errno ? std::string(": ") + std::strerror(errno) : "") + "\n");
        code = OTHER_ERROR;
    }
    // The engine and every object of the call are gone by now and the log writes unbuffered;
    // what exit() would still do is the libraries' clean-up (OpenSSL's tables and the like),
    // memory the kernel takes back anyway.
    if (FULL_EXIT) return code;
    std::fflush(stderr);
    std::_Exit(code);
}
