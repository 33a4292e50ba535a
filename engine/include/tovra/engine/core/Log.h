#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovra::Engine {

enum class LogLevel { Info, Warning, Error };

/// The one log of the process. Every line goes to a coloured console sink on standard error
/// (standard output stays free for a program's own results); tests attach a
/// LogCapture to read the exact lines back. Callers pass finished text: the log adds no prefix
/// of its own, so a line reads exactly as the caller wrote it, except that every sink gets
/// control characters written as escapes ("\x1b", "\n") and a line longer than a few KB cut,
/// with a note of how much was left out: lines carry outside text (error bodies, links).
class Log {
public:
    /// Writes one line at info level.
    static void Info(std::string_view line);
    /// Writes one line at warning level.
    static void Warning(std::string_view line);
    /// Writes one line at error level.
    static void Error(std::string_view line);
    /// Writes one line at the given level.
    static void Write(LogLevel level, std::string_view line);
    /// The text as the log would write it (escaped and cut as above), for programs that print
    /// outside text to a terminal themselves.
    static std::string Printable(std::string_view text);
    /// Turns the console sink on or off (benchmarks and quiet tools turn it off).
    static void SetConsoleEnabled(bool enabled);
    /// Writes only lines at `minimum` or above to the console (Info, all of them, by default):
    /// Warning keeps the SDK's info lines, such as the checkout-link body, off the console.
    static void SetConsoleLevel(LogLevel minimum);
};

/// One captured log line.
struct LogEntry {
    LogLevel level;
    std::string text;
    bool operator==(const LogEntry&) const = default;
};

/// Records every line written while it is alive, in order. Several may be alive at once.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// A copy of the lines recorded so far.
    std::vector<LogEntry> Entries() const;
    /// The texts recorded so far, without levels.
    std::vector<std::string> Lines() const;
    /// The texts recorded at one level.
    std::vector<std::string> Lines(LogLevel level) const;
    /// Whether any recorded text contains the fragment.
    bool Contains(std::string_view fragment) const;
    /// Forgets what was recorded so far.
    void Clear();
    /// The lines recorded since the last take (or since the capture began), which it then
    /// forgets, in one step: a line written meanwhile lands in this take or the next, never in neither.
    std::vector<LogEntry> TakeEntries();

private:
    struct Sink;
    std::shared_ptr<Sink> sink;
};

} // namespace Tovra::Engine
