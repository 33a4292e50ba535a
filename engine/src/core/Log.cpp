#include <tovra/engine/core/Log.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <mutex>
#include <utility>

namespace Tovra::Engine {

namespace {

spdlog::level::level_enum ToSpd(LogLevel level)
{
    switch (level) {
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
    case LogLevel::Info: break;
    }
    return spdlog::level::info;
}

LogLevel FromSpd(spdlog::level::level_enum level)
{
    if (level == spdlog::level::warn) return LogLevel::Warning;
    // Critical ranks above err and becomes Error; trace and debug fall through to Info.
    if (level >= spdlog::level::err) return LogLevel::Error;
    return LogLevel::Info;
}

struct Logger {
    std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    std::shared_ptr<spdlog::logger> logger;

    Logger()
    {
        console->set_pattern("%^[%L]%$ %v");
        // Not registered globally: the project owns its logger and nobody else can reconfigure it.
        logger = std::make_shared<spdlog::logger>("tovra", console);
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::warn);
    }
};

// Outside text (an error body, a deep link's parameters) reaches log lines verbatim: a line
// longer than this is cut, so one answer cannot flood the console or a capture.
constexpr std::size_t MAX_LINE_BYTES = 4096;

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7f; }

// U+0080-U+009F, the C1 controls (CSI among them), as UTF-8: a terminal obeys them like ESC.
bool IsC1At(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size()
        && static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

bool IsClean(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (NeedsEscape(static_cast<unsigned char>(text[i])) || IsC1At(text, i)) return false;
    return true;
}

// Control characters are written as escapes, so text from outside can neither move the cursor,
// retitle or clear a terminal nor fake a line of its own; the sink adds the line's one end.
std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (NeedsEscape(c)) out += fmt::format("\\x{:02x}", c);
        else if (IsC1At(text, i)) out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
        else out += static_cast<char>(c);
    }
    return out;
}

// The line as every sink gets it: its own trailing end dropped, cut to MAX_LINE_BYTES on a
// character boundary with a note of how much was left out, controls escaped. Null when the line
// needs none of that, which is every line the program writes itself.
std::optional<std::string> Sanitized(std::string_view line)
{
    const bool ended = line.ends_with('\n');
    if (ended) line.remove_suffix(line.ends_with("\r\n") ? 2 : 1);
    std::size_t cut = 0;
    if (line.size() > MAX_LINE_BYTES) {
        std::size_t keep = MAX_LINE_BYTES;
        while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xc0) == 0x80) --keep;
        cut = line.size() - keep;
        line = line.substr(0, keep);
    } else if (!ended && IsClean(line)) {
        return std::nullopt;
    }
    std::string out = IsClean(line) ? std::string(line) : Escaped(line);
    if (cut > 0) out += fmt::format(" [... {} more bytes not logged]", cut);
    return out;
}

Logger& TheLogger()
{
    // Built on first use, so logging works even from constructors of other static objects.
    static Logger instance;
    return instance;
}

} // namespace

struct LogCapture::Sink final : spdlog::sinks::base_sink<std::mutex> {
    std::vector<LogEntry> entries;

    std::vector<LogEntry> Snapshot()
    {
        std::lock_guard lock(mutex_);
        return entries;
    }
    void Reset()
    {
        std::lock_guard lock(mutex_);
        entries.clear();
    }
    std::vector<LogEntry> Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(entries, {});
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // base_sink already holds `mutex_` here, so locking it again would deadlock. The payload
        // is only a view into the message and is copied to outlast the call.
        entries.push_back({FromSpd(msg.level), std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

void Log::Info(std::string_view line) { Write(LogLevel::Info, line); }
void Log::Warning(std::string_view line) { Write(LogLevel::Warning, line); }
void Log::Error(std::string_view line) { Write(LogLevel::Error, line); }

void Log::Write(LogLevel level, std::string_view line)
{
    // A line no sink takes (the console switched off, no capture) is neither cleaned nor
    // formatted: the SDK logs a request body per checkout call.
    auto& logger = *TheLogger().logger;
    const auto spdLevel = ToSpd(level);
    if (!logger.should_log(spdLevel)) return;
    const auto& sinks = logger.sinks();
    if (std::none_of(sinks.begin(), sinks.end(), [spdLevel](const auto& sink) { return sink->should_log(spdLevel); })) return;
    std::optional<std::string> clean = Sanitized(line);
    if (clean) line = *clean;
    logger.log(spdLevel, spdlog::string_view_t(line.data(), line.size()));
}

std::string Log::Printable(std::string_view text)
{
    std::optional<std::string> clean = Sanitized(text);
    return clean ? std::move(*clean) : std::string(text);
}

// Only the console sink is silenced, so captures still receive lines.
void Log::SetConsoleEnabled(bool enabled) { TheLogger().console->set_level(enabled ? spdlog::level::trace : spdlog::level::off); }

void Log::SetConsoleLevel(LogLevel minimum) { TheLogger().console->set_level(ToSpd(minimum)); }

LogCapture::LogCapture()
    : sink(std::make_shared<Sink>())
{
    TheLogger().logger->sinks().push_back(sink);
}

LogCapture::~LogCapture()
{
    auto& sinks = TheLogger().logger->sinks();
    // Removes this capture's own sink by pointer, leaving those of other captures in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

std::vector<LogEntry> LogCapture::Entries() const { return sink->Snapshot(); }

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> out;
    for (auto& e : sink->Snapshot()) out.push_back(e.text);
    return out;
}

std::vector<std::string> LogCapture::Lines(LogLevel level) const
{
    std::vector<std::string> out;
    for (auto& e : sink->Snapshot())
        if (e.level == level) out.push_back(e.text);
    return out;
}

bool LogCapture::Contains(std::string_view fragment) const
{
    // An empty fragment matches as soon as there is one entry.
    for (auto& e : sink->Snapshot())
        if (e.text.find(fragment) != std::string::npos) return true;
    return false;
}

void LogCapture::Clear() { sink->Reset(); }

std::vector<LogEntry> LogCapture::TakeEntries() { return sink->Take(); }

} // namespace Tovra::Engine
