#include <tovra/engine/core/Log.h>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace Tovra::Engine;

// Lines carry outside text: every sink gets its controls as visible escapes, so none can move a
// terminal's cursor, retitle or clear it, or start a fake line of its own.
TEST(LogLines, ControlCharactersAreWrittenAsEscapes)
{
    struct Case {
        const char* name;
        std::string line;
        std::string written;
    };
    const Case cases[] = {
        {"plain text", "[Auth] Logged in as p1@example.com", "[Auth] Logged in as p1@example.com"},
        {"UTF-8 stays", "[StoreUI] Caf\xc3\xa9 \xf0\x9f\x8e\x89", "[StoreUI] Caf\xc3\xa9 \xf0\x9f\x8e\x89"},
        {"terminal title and clear", "err \x1b]0;owned\x07\x1b[2J", "err \\x1b]0;owned\\x07\\x1b[2J"},
        {"a fake second line", "bad link\r\n[I] [Auth] Logged in", "bad link\\r\\n[I] [Auth] Logged in"},
        {"tab and DEL", "a\tb\x7f", "a\\tb\\x7f"},
        {"C1 control sequence introducer", "x\xc2\x9b" "2J", "x\\u009b2J"},
        {"the line's own end", "done\n", "done"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Log::Warning(c.line);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.written}) << c.name;
        EXPECT_EQ(Log::Printable(c.line), c.written) << c.name;
    }
}

// A body of many megabytes in a line is cut to a few KB on a character boundary, saying how much.
TEST(LogLines, ALongLineIsCutWithANoteOfWhatWasCut)
{
    std::string body = "[RESPONSE RAW] " + std::string(4080, 'a') + "\xc3\xa9" + std::string(16 * 1024 * 1024, 'b');
    LogCapture log;
    Log::Info(body);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines.front();
    std::string kept = "[RESPONSE RAW] " + std::string(4080, 'a');
    EXPECT_EQ(line.substr(0, kept.size()), kept);
    EXPECT_EQ(line.substr(kept.size()), " [... " + std::to_string(body.size() - kept.size()) + " more bytes not logged]")
        << "the two-byte letter at the cut is left out whole";
}

// What reaches the console (standard error) at each console level; a capture still sees every line.
TEST(LogLines, TheConsoleLevelKeepsLowerLinesOffTheConsoleOnly)
{
    struct Case {
        LogLevel minimum;
        bool infoShown, warningShown;
    };
    for (auto c : {Case{LogLevel::Info, true, true}, Case{LogLevel::Warning, false, true}, Case{LogLevel::Error, false, false}}) {
        Tovra::Testing::TempDir temp;
        auto path = (temp / "stderr.txt").string();
        std::fflush(stderr);
        int saved = ::dup(2);
        int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        ::dup2(file, 2);
        LogCapture capture;
        Log::SetConsoleLevel(c.minimum);
        Log::Info("console level info line");
        Log::Warning("console level warning line");
        Log::SetConsoleLevel(LogLevel::Info);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        std::ifstream in(path);
        std::string console((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(console.find("console level info line") != std::string::npos, c.infoShown) << console;
        EXPECT_EQ(console.find("console level warning line") != std::string::npos, c.warningShown) << console;
        EXPECT_EQ(capture.Lines().size(), 2u);
    }
}
