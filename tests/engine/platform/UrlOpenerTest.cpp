/*
 * Starts real child processes through SpawnUrlOpener, with a small shell script as the browser,
 * and checks what the script received. Because the script runs on its own, tests poll for its
 * output file and then poll ReapChildren until no child is left. Other tests check the errors for
 * commands and URLs that cannot be used, the command read from Settings, and the recording opener.
 */
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/RecordingUrlOpener.h>
#include <tovra/engine/platform/SpawnUrlOpener.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tovra::Engine;
using Tovra::Testing::TempDir;

namespace {

using Clock = std::chrono::steady_clock;
// An upper limit for polling only: a passing test goes on as soon as its condition holds, so just
// a failure costs the full ten seconds.
constexpr auto DEADLINE = std::chrono::seconds(10);

// A stand-in browser: writes how many arguments followed the output path, then each of them on
// its own line, and renames the file into place only when it is complete.
std::filesystem::path WriteFakeBrowser(const std::filesystem::path& folder, const std::string& name)
{
    auto path = folder / name;
    // The shift drops the output path, so "$#" counts only what follows it: with path,
    // "--new-window" and a URL it prints 2. The stream closes at the end of the statement, which
    // matters because Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n"
                           "out=\"$1\"\n"
                           "shift\n"
                           "printf '%s\\n' \"$#\" \"$@\" > \"$out.part\"\n"
                           "mv \"$out.part\" \"$out\"\n";
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The lines of a file once it appears, or nothing when the deadline passes first.
std::optional<std::vector<std::string>> WaitForLines(const std::filesystem::path& path)
{
    for (auto end = Clock::now() + DEADLINE; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
        // The continue still runs the sleep in the loop header, so waiting does not spin.
        if (!std::filesystem::exists(path)) continue;
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    return std::nullopt;
}

// The script may still be exiting when its output appears, so one ReapChildren call could come too
// early. The loop repeats it until it returns 0.
bool WaitUntilAllReaped()
{
    for (auto end = Clock::now() + DEADLINE; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        if (SpawnUrlOpener::ReapChildren() == 0) return true;
    return false;
}

// Puts a folder at the front of PATH and restores the old value at the end of the scope. It
// changes the environment of the whole process, so it must not overlap with other threads that
// read or set it.
class ScopedPath {
public:
    explicit ScopedPath(const std::filesystem::path& first)
    {
        // The value is copied at once because the setenv below may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv("PATH")) previous = old;
        ::setenv("PATH", (first.string() + ":" + previous).c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", previous.c_str(), 1); }

private:
    std::string previous;
};

} // namespace

TEST(UrlOpener, SpawnedCommandGetsTheUrlAsOneArgument)
{
    TempDir dir;
    auto browser = WriteFakeBrowser(dir.Path(), "browser");
    auto canary = dir / "canary";
    // The URLs contain characters that a shell would split on or act upon. If the last one went
    // through a shell, touch would create the canary file.
    const std::string urls[] = {
        "https://shop.example/checkout?session=abc&code=123",
        "https://shop.example/a b;c|d&e",
        "https://shop.example/$(touch " + canary.string() + ")`touch " + canary.string() + "`'\"\\",
    };
    LogCapture log;
    int n = 0;
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        // Each round needs its own output file, args0 to args2. With a shared one, WaitForLines
        // would return the lines of the round before.
        auto out = dir / ("args" + std::to_string(n++));
        SpawnUrlOpener opener({browser.string(), out.string()});
        opener.Open(url);
        auto lines = WaitForLines(out);
        ASSERT_TRUE(lines) << "the browser command did not run";
        // The leading "1" is the argument count, which shows that a URL with spaces and quotes was
        // not split.
        EXPECT_EQ(*lines, (std::vector<std::string>{"1", url}));
    }
    EXPECT_FALSE(std::filesystem::exists(canary)) << "part of a URL was run as a command";
    EXPECT_TRUE(log.Lines(LogLevel::Error).empty());
    EXPECT_TRUE(WaitUntilAllReaped()) << "finished children were not collected";
}

TEST(UrlOpener, CommandIsLookedUpOnPathWithItsOwnArguments)
{
    TempDir dir;
    WriteFakeBrowser(dir.Path(), "tovra-fake-browser");
    // This has to be in place before Open looks up the command. The old PATH stays behind the new
    // folder, so the script can still find mv.
    ScopedPath path(dir.Path());
    auto out = dir / "args";
    SpawnUrlOpener opener({"tovra-fake-browser", out.string(), "--new-window"});
    opener.Open("https://shop.example/");
    auto lines = WaitForLines(out);
    ASSERT_TRUE(lines);
    // The configured arguments keep their place and the URL comes last. The output path is not
    // counted because the script shifts it away.
    EXPECT_EQ(*lines, (std::vector<std::string>{"2", "--new-window", "https://shop.example/"}));
    EXPECT_TRUE(WaitUntilAllReaped());
}

TEST(UrlOpener, FailuresAreThrownWithoutTheUrl)
{
    const std::string url = "https://shop.example/callback?code=one-time-secret";
    struct Case {
        std::vector<std::string> command;
        std::string url;
        const char* expected;
    };
    const Case cases[] = {
        {{"tovra-no-such-browser"}, url, "'tovra-no-such-browser' could not be started"},
        {{"/nonexistent/dir/browser", "--flag"}, url, "could not be started"},
        {{}, url, "no browser command is configured"},
        {{""}, url, "no browser command is configured"},
        {{"tovra-no-such-browser"}, "", "the URL is empty"},
        {{"tovra-no-such-browser"}, std::string("https://x/\0y", 12), "NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        SpawnUrlOpener opener(c.command);
        try {
            opener.Open(c.url);
            ADD_FAILURE() << "no error";
        } catch (const UrlOpenError& e) {
            std::string message = e.what();
            EXPECT_TRUE(message.starts_with("Cannot open the browser: ")) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            // A URL can carry private values such as this code, so the message must not repeat it.
            EXPECT_EQ(message.find("one-time-secret"), std::string::npos) << message;
        }
    }
}

TEST(UrlOpener, CommandComesFromSettings)
{
    EXPECT_EQ(SpawnUrlOpener::FromSettings(Settings()).Command(), (std::vector<std::string>{"xdg-open"}));
    auto settings = Settings::FromToml("browser.command = [\"firefox\", \"--new-tab\"]");
    EXPECT_EQ(SpawnUrlOpener::FromSettings(settings).Command(), (std::vector<std::string>{"firefox", "--new-tab"}));
}

TEST(UrlOpener, RecordingOpenerKeepsEveryUrlInOrder)
{
    RecordingUrlOpener opener;
    // The calls go through the interface, as they would in code that knows only UrlOpener. The
    // first URL is opened again at the end to show that repeats are kept.
    UrlOpener& asOpener = opener;
    asOpener.Open("https://a.example/");
    asOpener.Open("https://b.example/");
    asOpener.Open("https://a.example/");
    EXPECT_EQ(opener.Urls(), (std::vector<std::string>{"https://a.example/", "https://b.example/", "https://a.example/"}));
}
