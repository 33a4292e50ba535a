/*
 * Starts the built sandbox program as a child process and checks what its caller can see: the
 * first line on stdout, the settings file it writes, its exit code and which stream each text goes
 * to. The first test takes the port from that line and the keys from the file, then calls the
 * server with them before stopping it. The other two never get a server: they cover usage errors,
 * --help and a settings file that cannot be read.
 */
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <toml++/toml.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using Tovra::Testing::ChildProcess;
using Tovra::Testing::TempDir;
using namespace std::chrono_literals;

TEST(SandboxProgram, ListensWritesClientSettingsAndStopsOnSigterm)
{
    ASSERT_NE(std::string(TOVRA_SANDBOX_BINARY), "");
    TempDir folder;
    auto settingsFile = folder / "client.toml";
    // Port 0 lets the system choose a free port, so runs side by side do not collide; the first
    // line is then the only way to learn it.
    ChildProcess sandbox(TOVRA_SANDBOX_BINARY, {"--port", "0", "--write-settings", settingsFile.string()});

    // Waiting for this line also orders the test: the file is read straight after it, so it must
    // be complete by the time the program says it is listening.
    auto line = sandbox.FirstLine(10s);
    ASSERT_TRUE(line) << "no line on stdout; stderr: " << sandbox.Errors();
    const std::string prefix = "tovra-sandbox listening on http://127.0.0.1:";
    ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
    std::string baseUrl = line->substr(prefix.size() - std::string("http://127.0.0.1:").size());
    int port = std::stoi(line->substr(prefix.size()));

    struct stat info {};
    ASSERT_EQ(::stat(settingsFile.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the API key";
    auto settings = toml::parse_file(settingsFile.string());
    EXPECT_EQ(settings.at_path("api.root_url").value_or(std::string()), baseUrl);
    EXPECT_EQ(settings.at_path("api.root_url_test").value_or(std::string()), baseUrl);
    // A missing or non-text setting becomes an empty string, so the size check fails instead of
    // the read.
    std::string key = settings.at_path("api.key").value_or(std::string());
    EXPECT_EQ(key.size(), 64u);

    // The key in the file is the one the running sandbox takes.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    auto reply = client.Post("/sdk/server/generate_url", {{"x-tovra-api-key", key}}, R"({"user":{"id":"p"}})", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    std::string flagsmithKey = settings.at_path("flagsmith.api_key").value_or(std::string());
    EXPECT_EQ(flagsmithKey.size(), 22u);
    auto flags = client.Post("/api/v1/identities/", {{"X-Environment-Key", flagsmithKey}}, R"({"identifier":"d","traits":[]})",
                             "application/json");
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->status, 200);

    // The hosted login is on the sandbox too, for the client id in the file.
    std::string appClientId = settings.at_path("signin.app_client_id").value_or(std::string());
    EXPECT_EQ(appClientId.size(), 26u);
    EXPECT_EQ(appClientId.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << appClientId;
    EXPECT_EQ(settings.at_path("signin.cognito_domain").value_or(std::string()), baseUrl);
    EXPECT_EQ(settings.at_path("signin.redirect_scheme").value_or(std::string()), "tovrademo://");
    EXPECT_EQ(settings.at_path("signin.redirect_host").value_or(std::string()), "callback");
    client.set_url_encode(false); // the query is escaped already, "+" for a space as the app sends it
    auto login = client.Get("/login?client_id=" + appClientId
                            + "&response_type=code&scope=email+openid+phone&redirect_uri=tovrademo%3A%2F%2Fcallback"
                              "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200) << login->body;
    // Leaves no connection of the test's own open when the sandbox is told to stop.
    client.stop();

    sandbox.Signal(SIGTERM);
    // Exit code 0 means the program handled the signal and ended by itself. The output is searched
    // only after that, so text printed while stopping is covered too.
    EXPECT_EQ(sandbox.Wait(10s), 0) << sandbox.Errors();
    EXPECT_EQ(sandbox.Output().find(key), std::string::npos) << "the key is never printed";
    EXPECT_EQ(sandbox.Errors().find(key), std::string::npos) << "the key is never printed";
    EXPECT_EQ(sandbox.Output().find(flagsmithKey), std::string::npos) << "the Flagsmith key is never printed";
}

TEST(SandboxProgram, BadArgumentsPrintUsageAndExitWithTwo)
{
    // Covers an unknown option, options without their value, a port that is no number, ports
    // outside the range (65535 is the highest), and an empty file name.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--bogus"},
                                                                       {"--port"},
                                                                       {"--port", "http"},
                                                                       {"--port", "70000"},
                                                                       {"--port", "-1"},
                                                                       {"--settings"},
                                                                       {"--write-settings", ""}}) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        ChildProcess sandbox(TOVRA_SANDBOX_BINARY, arguments);
        EXPECT_EQ(sandbox.Wait(10s), 2);
        EXPECT_NE(sandbox.Errors().find("usage: tovra-sandbox"), std::string::npos) << sandbox.Errors();
        // Usage printed for a mistake belongs on stderr, which keeps stdout clean for a script
        // reading the first line; --help below prints it on stdout and exits with 0.
        EXPECT_TRUE(sandbox.Output().empty());
    }
    ChildProcess help(TOVRA_SANDBOX_BINARY, {"--help"});
    EXPECT_EQ(help.Wait(10s), 0);
    EXPECT_NE(help.Output().find("usage: tovra-sandbox"), std::string::npos);
}

TEST(SandboxProgram, UnreadableSettingsFileEndsWithAnError)
{
    TempDir folder;
    ChildProcess sandbox(TOVRA_SANDBOX_BINARY, {"--settings", (folder / "absent.toml").string()});
    // 1 sets a failure at run time apart from the 2 for bad arguments.
    EXPECT_EQ(sandbox.Wait(10s), 1);
    EXPECT_NE(sandbox.Errors().find("absent.toml"), std::string::npos) << sandbox.Errors();
}
