/*
 * Turns captured log lines into JSON entries that are masked, cut to length and stamped. TakeNew
 * drains the capture and moves its lines into the kept history, so All sees a line only after a
 * TakeNew has run.
 */
#include "preview/LogPanel.h"

#include <tovra/engine/net/SecretMask.h>

#include <fmt/chrono.h>

#include <chrono>
#include <ctime>
#include <string>

namespace Tovra::Host {

namespace {

const char* LevelName(Engine::LogLevel level)
{
    switch (level) {
    case Engine::LogLevel::Warning: return "warning";
    case Engine::LogLevel::Error: return "error";
    case Engine::LogLevel::Info: break;
    }
    return "info";
}

std::string Shown(const std::string& line)
{
    // Masked before it is cut, so a cut never leaves half a secret unmasked.
    std::string masked = Engine::SecretMask::Body(line);
    if (masked.size() <= LogPanel::MAX_LINE_CHARS) return masked;
    // Counted on the masked text, in bytes: a masked line of 2500 keeps 2000 and says 500 more.
    std::size_t rest = masked.size() - LogPanel::MAX_LINE_CHARS;
    masked.resize(LogPanel::MAX_LINE_CHARS);
    return masked + "… (" + std::to_string(rest) + " more bytes)";
}

} // namespace

nlohmann::json LogPanel::TakeNew()
{
    auto taken = capture.TakeEntries();
    // The null tells the caller there is nothing to send.
    if (taken.empty()) return nullptr; // a quiet frame allocates nothing
    auto list = nlohmann::json::array();
    // Read once, so every line of one batch carries the same time.
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::string time = fmt::format("{:%H:%M:%S}", fmt::localtime(now));
    for (const auto& entry : taken) {
        nlohmann::json shown = {{"time", time}, {"level", LevelName(entry.level)}, {"text", Shown(entry.text)}};
        // Copied into the answer first, since the next line moves the entry into the history.
        list.push_back(shown);
        entries.push_back(std::move(shown));
    }
    while (entries.size() > MAX_ENTRIES) entries.pop_front();
    return list;
}

nlohmann::json LogPanel::All() const
{
    auto list = nlohmann::json::array();
    for (const auto& entry : entries) list.push_back(entry);
    return list;
}

} // namespace Tovra::Host
