/*
 * Turns HTTP exchanges into JSON records and keeps the newest of them in memory. OnExchange
 * appends one record and drops the oldest beyond MAX_ENTRIES. A count of records not yet handed
 * out lets TakeNew return just the tail, while All copies the whole log and leaves that count
 * alone. There is no lock, so calls must come from one thread.
 */
#include "preview/NetworkLog.h"

#include <tovra/engine/net/Url.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Tovra::Host {

namespace {

const char* ResultName(Engine::HttpResult result)
{
    switch (result) {
    case Engine::HttpResult::Success: return "ok";
    case Engine::HttpResult::ProtocolError: return "http error";
    case Engine::HttpResult::ConnectionError: return "connection";
    case Engine::HttpResult::DataProcessingError: return "data";
    case Engine::HttpResult::InProgress: return "in progress";
    }
    return "unknown";
}

std::string Cut(const std::string& body)
{
    // Sizes are bytes, so the cut can fall inside a multi-byte UTF-8 character. A body of 8200
    // bytes keeps its first 8192 and ends with "… (8 more bytes)".
    if (body.size() <= NetworkLog::MAX_BODY_CHARS) return body;
    return body.substr(0, NetworkLog::MAX_BODY_CHARS) + "\n… (" + std::to_string(body.size() - NetworkLog::MAX_BODY_CHARS) + " more bytes)";
}

nlohmann::json HeaderList(const std::vector<std::pair<std::string, std::string>>& headers)
{
    auto list = nlohmann::json::array();
    for (const auto& [name, value] : headers) list.push_back({name, value});
    return list;
}

} // namespace

void NetworkLog::OnExchange(const Engine::HttpExchange& exchange)
{
    std::string host;
    std::string path;
    try {
        auto parts = Engine::Url::Parse(exchange.url);
        host = parts.host + (parts.port > 0 ? ":" + std::to_string(parts.port) : "");
        path = parts.path + (parts.query.empty() ? "" : "?" + parts.query);
    } catch (const Engine::UrlError&) {
        // An address that doesn't parse is still logged: host stays empty and the whole text goes
        // into the path.
        path = exchange.url;
    }
    entries.push_back({
        {"id", exchange.id},
        {"method", exchange.method},
        {"host", host},
        {"path", path},
        {"status", exchange.status},
        {"result", ResultName(exchange.result)},
        {"error", exchange.error},
        {"ms", std::lround(exchange.seconds * 1000.0)},
        {"sent", exchange.requestBytes},
        {"received", exchange.responseBytes},
        {"requestHeaders", HeaderList(exchange.requestHeaders)},
        {"requestBody", Cut(exchange.requestBody)},
        {"responseHeaders", HeaderList(exchange.responseHeaders)},
        {"responseBody", Cut(exchange.responseBody)},
    });
    ++fresh;
    while (entries.size() > MAX_ENTRIES) entries.pop_front();
    // After 250 exchanges with no TakeNew between them, only 200 entries are left; without this
    // clamp, `entries.size() - fresh` in TakeNew would wrap below zero.
    fresh = std::min(fresh, entries.size());
}

nlohmann::json NetworkLog::TakeNew()
{
    auto list = nlohmann::json::array();
    for (std::size_t i = entries.size() - fresh; i < entries.size(); ++i) list.push_back(entries[i]);
    fresh = 0;
    return list;
}

nlohmann::json NetworkLog::All() const
{
    auto list = nlohmann::json::array();
    for (const auto& entry : entries) list.push_back(entry);
    return list;
}

} // namespace Tovra::Host
