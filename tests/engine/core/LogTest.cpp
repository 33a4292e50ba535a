#include <tovra/engine/core/Log.h>

#include <gtest/gtest.h>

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
