/*
 * Sends log lines to one shared spdlog logger that writes to stderr, and lets LogCapture listen
 * in. A capture adds its own sink to that logger on construction and removes it on destruction, so
 * it holds just the lines written while it exists. Reads work on a copy of the entries taken under
 * the sink's lock.
 */
#include <tovra/engine/core/Log.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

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
    TheLogger().logger->log(ToSpd(level), spdlog::string_view_t(line.data(), line.size()));
}

// Only the console sink is silenced, so captures still receive lines.
void Log::SetConsoleEnabled(bool enabled) { TheLogger().console->set_level(enabled ? spdlog::level::trace : spdlog::level::off); }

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

} // namespace Tovra::Engine
