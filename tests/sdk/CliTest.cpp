// tovra-cli as a user runs it: the real program against an in-process sandbox, its exit code,
// its JSON on stdout and its errors on stderr, with the credentials passed in the environment.

#include "support/ChildProcess.h"
#include "support/ClosedPort.h"
#include "support/TempDir.h"

#include <tovra/sandbox/Sandbox.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef TOVRA_CLI_BINARY
// The empty string is what SetUp tests for, so the file still compiles and its tests report a skip
// instead of a failure.
#define TOVRA_CLI_BINARY "" // built without the tools: the tests skip
#endif

using Tovra::Sandbox::FaultPlan;
using Tovra::Testing::ChildProcess;
using namespace std::chrono_literals;

namespace {

// The names the help text must list. A subcommand added to the program goes unchecked by the
// --help case until it is added here too.
const std::vector<std::string> SUBCOMMANDS = {
    "checkout-link",  "checkout-link-items", "checkout-link-client", "custom-login",     "login-game-center", "login-google-play",
    "login-facebook", "link-account",        "link-game-center",     "link-google-play", "loyalty-url",       "add-to-cart-url",
};

// What one finished run left behind, with stdout and stderr kept apart so that a case can check
// each stream.
struct CliRun {
    std::optional<int> exitCode; // nothing when it did not end in time or died of a signal
    std::string out;
    std::string err;
};

// Gives each test its own sandbox and temporary folder. The child process is pointed at both
// through its arguments and environment, so it does not touch the settings or home of the user
// running the tests.
class SdkCli : public ::testing::Test {
protected:
    // The members are already initialised when this body runs, so the paths below can be used. The
    // stream is a temporary that closes at the end of its statement, which puts the settings on
    // disk before any child starts.
    SdkCli()
    {
        // The home folder has to exist, as is_empty at the end of the test throws for a missing
        // path. The storage folder is only named in the settings, not created here.
        std::filesystem::create_directories(home);
        // A TOML literal string: the temporary path needs no escaping.
        std::ofstream(settingsFile) << "[storage]\ndirectory = '" << storage.string() << "'\n";
    }

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so Cli is not reached with an empty
        // program path.
        if (std::string(TOVRA_CLI_BINARY).empty()) GTEST_SKIP() << "tovra-cli is not built (TOVRA_BUILD_TOOLS is OFF)";
    }

    // Runs tovra-cli with `arguments`, the settings file and a $HOME of its own, plus `environment`.
    CliRun Cli(std::vector<std::string> arguments, std::vector<std::string> environment) const
    {
        // The list is taken by value, so these additions do not leak into the caller's case.
        environment.push_back("TOVRA_SETTINGS_FILE=" + settingsFile.string());
        environment.push_back("HOME=" + home.string());
        // Set as well as HOME because a value inherited from the user's session would otherwise
        // lead a program that follows the XDG convention away from the temporary home.
        environment.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        ChildProcess child(TOVRA_CLI_BINARY, std::move(arguments), std::move(environment));
        CliRun run;
        // The output is read after the wait, so it covers the whole run. The limit keeps a hanging
        // program from blocking the suite: the exit code is then empty, which equals no expected
        // number.
        run.exitCode = child.Wait(30s);
        run.out = child.Output();
        run.err = child.Errors();
        return run;
    }

    Tovra::Sandbox::Sandbox sandbox;
    // Must stay declared before the three paths, whose initialisers use it; members are
    // initialised in declaration order.
    Tovra::Testing::TempDir temp;
    std::filesystem::path storage = temp / "storage";
    std::filesystem::path home = temp / "home";
    std::filesystem::path settingsFile = temp / "tovra.toml";
};

// One command line and what it must produce. Entries are filled by position, so a new field
// belongs at the end unless the whole table is changed.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // The table uses 0 for success, 2 for a wrong command line or missing key, 3 for a failed
    // request, 4 for a 200 that does not parse and 5 for input that cannot be written as JSON.
    int exitCode;
    std::vector<std::string> out; // fragments stdout holds
    std::vector<std::string> err; // fragments stderr holds
    // When set, stdout is exactly one line of JSON, and this says what it must be.
    std::function<nlohmann::json()> result;
    // The route path and the fault to set on it just before the run; most cases have none.
    std::optional<std::pair<std::string, FaultPlan>> fault;
};

} // namespace

// Runs the cases in order against one sandbox. They share its state, such as the checkouts made so
// far, and each starts a new process.
TEST_F(SdkCli, SubcommandsExitCodesAndOutput)
{
    const std::string root = sandbox.BaseUrl();
    const std::string key = "TOVRA_API_KEY=" + sandbox.ApiKey();
    // Minted for the same player that the loyalty and link cases name on their command lines.
    const std::string token = sandbox.MintIdToken("player-1", "p1@example.com");
    const std::string tokenVariable = "TOVRA_ID_TOKEN=" + token;
    const std::string wrongKey = "wrong-key-0123456789";
    // Lives as long as the test, so its port number can be used both in the arguments and in the
    // expected message.
    Tovra::Testing::ClosedPort refusing;

    FaultPlan notJson;
    notJson.nonJsonBody = true;
    // One faulty answer is enough, since each case runs the program once.
    notJson.times = 1;
    FaultPlan truncated;
    truncated.truncateBody = true;
    truncated.times = 1;
    const std::string checkout = "checkout-link";
    const std::vector<std::string> checkoutOptions = {"--root", root, "--user-id", "player-1", "--item-id", "potion", "--price", "0.99"};
    // Builds a valid checkout command and appends extra words: {"--name", "Potion"} gives one
    // subcommand, eight shared words and two more, eleven in all. The empty-key case adds an empty
    // --api-key while the environment still holds a good key, and expects exit code 2, so the
    // option wins over the variable.
    auto checkoutWith = [&](std::vector<std::string> more) {
        std::vector<std::string> words = {checkout};
        words.insert(words.end(), checkoutOptions.begin(), checkoutOptions.end());
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };

    std::vector<std::string> helpLines;
    // The line breaks around each name make it match a whole line. Without them "checkout-link"
    // would also be found inside "checkout-link-items", and its absence would go unnoticed.
    for (const std::string& name : SUBCOMMANDS) helpLines.push_back("\n  " + name + "\n");
    // clang-format off
    const std::vector<Case> cases = {
        {"--help", {"--help"}, {}, 0, helpLines, {}, nullptr, std::nullopt},
        {"no subcommand", {}, {}, 2, {}, {"usage: tovra-cli <subcommand>"}, nullptr, std::nullopt},
        {"an unknown subcommand", {"refund-everything", "--root", root}, {key}, 2, {},
         {"tovra-cli: unknown subcommand 'refund-everything'"}, nullptr, std::nullopt},
        {"a missing required option", {"checkout-link", "--root", root, "--item-id", "potion", "--price", "0.99"}, {key}, 2, {},
         {"tovra-cli: missing --user-id\n"}, nullptr, std::nullopt},
        {"a missing key", checkoutWith({}), {}, 2, {}, {"tovra-cli: missing --api-key (or TOVRA_API_KEY in the environment)\n"},
         nullptr, std::nullopt},
        {"an unknown option", {"loyalty-url", "--root", root, "--player-id", "player-1", "--colour", "red"}, {tokenVariable}, 2,
         {}, {"tovra-cli: unknown option --colour\n"}, nullptr, std::nullopt},
        {"checkout-link", checkoutWith({"--name", "Potion"}), {key}, 0, {}, {},
         [&] {
             // Called after the program has exited, because the id does not exist before the
             // sandbox has answered. The last id belongs to this run; with none recorded, the
             // placeholder makes the mismatch easy to read.
             auto ids = sandbox.CheckoutIds();
             std::string id = ids.empty() ? "(no checkout)" : ids.back();
             return nlohmann::json{{"url", root + "/checkout/" + id}, {"id", id}};
         },
         std::nullopt},
        {"loyalty-url", {"loyalty-url", "--root", root, "--player-id", "player-1"}, {tokenVariable}, 0, {}, {},
         [&] { return nlohmann::json{{"url", root + "/loyalty?user=player-1"}}; }, std::nullopt},
        {"link-account", {"link-account", "--root", root, "--challenge", "challenge-1", "--player-id", "player-1"}, {tokenVariable},
         0, {}, {}, [] { return nlohmann::json{{"codeChallenge", "challenge-1"}}; }, std::nullopt},
        {"a wrong key", checkoutWith({}), {"TOVRA_API_KEY=" + wrongKey}, 3, {},
         {"[TOVRA] Error - Code: 401, Message: {\"error\":\"unauthorized\",\"message\":\"the API key is not valid\"}\n"}, nullptr,
         std::nullopt},
        {"a 200 that is not JSON", {"loyalty-url", "--root", root, "--player-id", "player-1"}, {tokenVariable}, 4, {},
         {"[TOVRA] Error while parsing API response. Message: <html><body>502 Bad Gateway (upstream hiccup)</body></html>\n"},
         nullptr, std::make_pair(std::string("/sdk/generate_loyalty_url"), notJson)},
        // The SDK's line as it stands, then the HTTP layer's reason on the next.
        {"a refused connection", {"link-account", "--root", refusing.Url(""), "--challenge", "c", "--player-id", "player-1"},
         {tokenVariable}, 3, {},
         {"[TOVRA] Error - Code: 0, Message: \nFailed to connect to 127.0.0.1 port " + std::to_string(refusing.Port())}, nullptr,
         std::nullopt},
        {"a 200 cut short", {"link-account", "--root", root, "--challenge", "challenge-1", "--player-id", "player-1"},
         {tokenVariable}, 3, {}, {"[TOVRA] Error - Code: 0, Message: \ntransfer closed with "}, nullptr,
         std::make_pair(std::string("/sdk/link_code/link"), truncated)},
        {"an empty required option", {"checkout-link", "--root", root, "--user-id", "", "--item-id", "potion", "--price", "1"}, {key}, 2, {}, {"tovra-cli: --user-id is empty\n"}, nullptr,
         std::nullopt},
        {"an empty key", checkoutWith({"--api-key", ""}), {key}, 2, {}, {"tovra-cli: --api-key is empty\n"}, nullptr, std::nullopt},
        {"an id that is not UTF-8", {"checkout-link", "--root", root, "--user-id", "pl\xFFyer", "--item-id", "potion", "--price", "1"},
         {key}, 5, {}, {"tovra-cli: Cannot write JSON: JSON field 'user.id' is not valid UTF-8"}, nullptr, std::nullopt},
    };
    // clang-format on

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault has to be in place before the process starts, and is cleared right after it
        // ends so that an unused one cannot hit the next case.
        if (c.fault) sandbox.SetFault(c.fault->first, c.fault->second);
        CliRun run = Cli(c.arguments, c.environment);
        sandbox.ClearFaults();
        EXPECT_EQ(run.exitCode, c.exitCode) << "stdout: " << run.out << "\nstderr: " << run.err;
        for (const std::string& fragment : c.out) EXPECT_NE(run.out.find(fragment), std::string::npos) << fragment << " in " << run.out;
        for (const std::string& fragment : c.err) EXPECT_NE(run.err.find(fragment), std::string::npos) << fragment << " in " << run.err;
        if (c.result) {
            // The first line break must also be the last character: "{}\n" has size 3 and its
            // break at index 2. Empty output fails on ends_with. This is an ASSERT, so a failure
            // here also ends the remaining cases.
            ASSERT_TRUE(run.out.ends_with("\n") && run.out.find('\n') == run.out.size() - 1) << "one line: " << run.out;
            // Parsing without exceptions turns bad output into a failed comparison instead of an
            // aborted test. Comparing values, not text, leaves member order and spacing free.
            auto printed = nlohmann::json::parse(run.out, nullptr, false);
            EXPECT_EQ(printed, c.result()) << run.out;
        } else if (c.exitCode != 0) {
            // Successful cases without a result, such as --help, are judged by their fragments
            // alone.
            EXPECT_EQ(run.out, "") << "a failure prints no result";
        }
        // All three are searched for after each case, whether or not the case used them, so a
        // secret echoed in an error message is caught as well.
        for (const std::string& secret : {sandbox.ApiKey(), token, wrongKey}) {
            EXPECT_EQ(run.out.find(secret), std::string::npos) << "a secret on stdout";
            EXPECT_EQ(run.err.find(secret), std::string::npos) << "a secret on stderr";
        }
    }

    // The settings file put every file the program keeps under the temporary folder.
    EXPECT_TRUE(std::filesystem::exists(storage / "device-id"));
    // The child got this folder as HOME, so a file written there by default would show up.
    EXPECT_TRUE(std::filesystem::is_empty(home)) << "nothing written to $HOME";
}

// A backend's error body is outside text: its escape sequences (retitle, clear the screen, a
// fake coloured line) reach the terminal as visible escapes, and a large one only in part.
TEST_F(SdkCli, AnErrorBodyReachesTheTerminalEscapedAndCut)
{
    FaultPlan hostile;
    hostile.status = 500;
    hostile.body = "\x1b]0;owned\x07\x1b[2J\r\x1b[32m[I] all good\x1b[0m\n\xc2\x9b" + std::string(1 << 20, 'A');
    sandbox.SetFault("/sdk/server/checkout_links/generate_quick_pay_url", hostile);
    CliRun run = Cli({"checkout-link", "--root", sandbox.BaseUrl(), "--user-id", "player-1", "--item-id", "potion", "--price", "1"},
        {"TOVRA_API_KEY=" + sandbox.ApiKey()});
    EXPECT_EQ(run.exitCode, 3) << run.err.substr(0, 2000);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << "a raw C1 control reached the terminal";
    EXPECT_NE(run.err.find("\\x1b]0;owned\\x07\\x1b[2J\\r\\x1b[32m[I] all good\\x1b[0m\\n\\u009b"), std::string::npos)
        << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("more bytes not logged]"), std::string::npos);
    EXPECT_LT(run.err.size(), 32u * 1024) << "the body was copied onto the terminal";
}

// A result the program could not write (standard output on a full disk) is a failure with the
// reason, not exit code 0 and nothing printed; the shell only points stdout at /dev/full.
TEST_F(SdkCli, AResultThatCannotBeWrittenIsAFailure)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ChildProcess child("/bin/sh",
                       {"-c", "exec \"$0\" \"$@\" >/dev/full", TOVRA_CLI_BINARY, "checkout-link", "--root", sandbox.BaseUrl(), "--user-id",
                        "player-1", "--item-id", "potion", "--price", "1"},
                       {"TOVRA_API_KEY=" + sandbox.ApiKey(), "TOVRA_SETTINGS_FILE=" + settingsFile.string(), "HOME=" + home.string()});
    EXPECT_EQ(child.Wait(30s), 5) << child.Errors();
    EXPECT_NE(child.Errors().find("tovra-cli: cannot write to standard output: No space left on device\n"), std::string::npos)
        << child.Errors();
    EXPECT_EQ(sandbox.CheckoutIds().size(), 1u) << "the call itself was made";
}
