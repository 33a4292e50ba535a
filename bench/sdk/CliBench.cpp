// One checkout-link call as a user types it: the built tovra-cli against curl(1) sending the
// very same request to the same loopback peer, each run a number of times in turns. The wall
// time of a whole process, start to exit, is what the user waits for.
#include "../engine/Median.h"
#include "LoopbackPeer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Times whole processes: the built tovra-cli against curl, both sending one request to a loopback
// peer that gives a canned answer. A first CLI run is recorded by the peer, its raw bytes are
// turned into curl arguments, and a curl run must reproduce them exactly before anything is
// measured. The timed runs then alternate between the two programs, and their medians become the
// reported counters. A failure in any run is thrown as an exception and ends up as a skipped
// benchmark.
extern char** environ;

namespace {

using Tovra::Bench::Median;

constexpr int RUNS = 101;
constexpr const char* ANSWER = R"({"url":"https://pay.example.com/checkout/chk_1234567890","id":"chk_1234567890"})";

// Runs the program with its output discarded; yields the wall seconds until it exited with 0.
double TimedRun(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
{
    // The pointers in argv and envp borrow from the strings passed in, so both vectors must stay
    // alive and unchanged until posix_spawn returns. Each array ends with a null pointer, which is
    // how the child finds its end.
    std::vector<char*> argv;
    for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
    for (const std::string& entry : extraEnvironment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so creating the process and loading the program count
    // towards the result.
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program. It
    // returns the error number instead of setting errno.
    int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Death by a signal counts as failure too. Throwing keeps the time of a failed run out of the
    // medians.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(arguments[0] + " did not exit with 0");
    return seconds;
}

// curl(1)'s arguments for the request the peer recorded: every header the CLI sent, none of
// curl's own (Host and Content-Length are written the same way by both).
std::vector<std::string> CurlArguments(const std::string& url, std::string_view raw)
{
    std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) throw std::runtime_error("no request was recorded");
    // A header name with nothing after the colon makes curl drop its own version of that header,
    // so only the recorded ones added below are sent.
    std::vector<std::string> arguments{TOVRA_CURL_PROGRAM, "--silent", "--show-error", "--fail", "-H",
                                       "User-Agent:",      "-H",       "Accept:",      "-H",     "Content-Type:"};
    // Keeping the line break of the last header means every line ends in one, which the loop below
    // relies on. The next step drops the request line.
    std::string_view head = raw.substr(0, headEnd + 2);
    head.remove_prefix(head.find("\r\n") + 2);
    while (!head.empty()) {
        std::string_view line = head.substr(0, head.find("\r\n"));
        head.remove_prefix(line.size() + 2);
        if (line.starts_with("Host:") || line.starts_with("Content-Length:")) continue;
        arguments.insert(arguments.end(), {"-H", std::string(line)});
    }
    arguments.insert(arguments.end(), {"--data-binary", std::string(raw.substr(headEnd + 4)), url});
    return arguments;
}

void BM_CliVersusCurlCheckoutLink(benchmark::State& state)
{
    if (std::string_view(TOVRA_CLI_PROGRAM).empty() || std::string_view(TOVRA_CURL_PROGRAM).empty()) {
        state.SkipWithError("tovra-cli is not built or curl(1) is not installed");
        return;
    }
    Tovra::Bench::LoopbackPeer peer(ANSWER, 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "tovra-cli-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "home");
    std::ofstream(folder / "tovra.toml") << "[storage]\ndirectory = '" << (folder / "storage").string() << "'\n";
    std::vector<std::string> environment{"TOVRA_SETTINGS_FILE=" + (folder / "tovra.toml").string(), "HOME=" + (folder / "home").string(),
                                         "TOVRA_API_KEY=bench-api-key"};
    std::vector<std::string> cli{TOVRA_CLI_PROGRAM, "checkout-link",        "--root",        peer.BaseUrl(),      "--user-id", "player-42",
                                 "--email",         "player42@example.com", "--item-id",     "barrel_of_potions", "--price",   "4.99",
                                 "--name",          "Barrel of Potions",    "--description", "25 potions"};
    try {
        TimedRun(cli, environment); // the first run also makes the device id
        std::string cliRequest = peer.RecordedRequest();
        std::vector<std::string> curl = CurlArguments(peer.BaseUrl() + "/sdk/server/checkout_links/generate_quick_pay_url", cliRequest);
        peer.ResetRecording();
        TimedRun(curl, {});
        if (peer.RecordedRequest() != cliRequest) throw std::runtime_error("curl's request differs from the CLI's");

        // The machine's speed can change between levels within one run; a ratio of the two
        // medians then lands wherever the levels' counts split. Each round's two calls follow one
        // another (which goes first alternates), so the ratio within a round compares like with like.
        std::vector<double> cliSeconds, curlSeconds, ratios;
        for (auto _ : state) {
            for (int run = 0; run < RUNS; ++run) {
                bool cliFirst = run % 2 == 0;
                double first = cliFirst ? TimedRun(cli, environment) : TimedRun(curl, {});
                double second = cliFirst ? TimedRun(curl, {}) : TimedRun(cli, environment);
                cliSeconds.push_back(cliFirst ? first : second);
                curlSeconds.push_back(cliFirst ? second : first);
                ratios.push_back(cliSeconds.back() / curlSeconds.back());
            }
        }
        state.counters["cli_median_ms"] = Median(cliSeconds) * 1e3;
        state.counters["curl_median_ms"] = Median(curlSeconds) * 1e3;
        state.counters["cli_over_curl"] = Median(ratios);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

// One iteration already holds all the paired runs, so the library must not pick a count of its
// own.
BENCHMARK(BM_CliVersusCurlCheckoutLink)->Unit(benchmark::kMillisecond)->Iterations(1);
