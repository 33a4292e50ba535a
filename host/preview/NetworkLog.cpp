/*
 * Writes each finished HTTP exchange as JSON text and keeps the texts in a bounded queue.
 * OnExchange looks up the host and path through a small URL cache, writes the entry and counts it
 * as fresh. TakeNew joins the fresh tail of the queue into one array and resets the count, while
 * All copies the pointers and leaves the count alone.
 */
#include "preview/NetworkLog.h"

#include <tovra/engine/json/JsonWriter.h>
#include <tovra/engine/net/Url.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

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

void Body(Engine::Json::JsonWriter& out, const std::string& body)
{
    // A body of exactly 8192 bytes goes out whole; one of 8200 is cut to 8192 and notes 8 more
    // bytes.
    if (body.size() <= NetworkLog::MAX_BODY_CHARS) {
        out.StringReplacingInvalid(body);
        return;
    }
    // A cut through a character leaves bytes that are not UTF-8: they show as U+FFFD.
    std::string cut = body.substr(0, NetworkLog::MAX_BODY_CHARS);
    cut += "\n… (" + std::to_string(body.size() - NetworkLog::MAX_BODY_CHARS) + " more bytes)";
    out.StringReplacingInvalid(cut);
}

// Headers go out as an array of name and value pairs rather than an object, which keeps their
// order and lets a name such as Set-Cookie appear twice.
void HeaderList(Engine::Json::JsonWriter& out, const std::vector<std::pair<std::string, std::string>>& headers)
{
    out.BeginArray();
    for (const auto& [name, value] : headers) {
        out.BeginArray();
        out.StringReplacingInvalid(name);
        out.StringReplacingInvalid(value);
        out.EndArray();
    }
    out.EndArray();
}

std::size_t HeadersSize(const std::vector<std::pair<std::string, std::string>>& headers)
{
    std::size_t size = 0;
    // The 8 covers the punctuation of one pair: two brackets, four quotes and two commas. Escaped
    // characters can take more, so the sum is an estimate for reserving.
    for (const auto& [name, value] : headers) size += name.size() + value.size() + 8;
    return size;
}

} // namespace

// The reference points into the cache and holds that URL only until a later miss overwrites the
// slot, so use it before the next call.
const NetworkLog::Place& NetworkLog::PlaceOf(const std::string& url)
{
    for (const Place& place : places)
        if (!place.url.empty() && place.url == url) return place;
    Place& place = places[nextPlace];
    // Slots are reused in the order they were filled, whether or not they were hit since: the
    // fifth distinct URL replaces the first.
    nextPlace = (nextPlace + 1) % PLACES;
    place.url = url;
    try {
        auto parts = Engine::Url::Parse(url);
        place.host = parts.host + (parts.port > 0 ? ":" + std::to_string(parts.port) : "");
        place.path = parts.path + (parts.query.empty() ? "" : "?" + parts.query);
    } catch (const Engine::UrlError&) {
        // An unreadable URL is shown whole as the path. The host must be cleared, as the slot may
        // still hold the one of an earlier URL.
        place.host.clear();
        place.path = url;
    }
    return place;
}

void NetworkLog::OnExchange(const Engine::HttpExchange& exchange)
{
    const Place& place = PlaceOf(exchange.url);
    // The members in the order the page has always received them (alphabetical).
    Engine::Json::JsonWriter out;
    out.Reserve(256 + place.host.size() + place.path.size() + exchange.error.size() + HeadersSize(exchange.requestHeaders)
                + HeadersSize(exchange.responseHeaders) + std::min(exchange.requestBody.size(), MAX_BODY_CHARS + 32)
                + std::min(exchange.responseBody.size(), MAX_BODY_CHARS + 32));
    out.BeginObject();
    out.Key("error");
    out.StringReplacingInvalid(exchange.error);
    out.Key("host");
    out.StringReplacingInvalid(place.host);
    out.Key("id");
    out.Unsigned(exchange.id);
    out.Key("method");
    out.StringReplacingInvalid(exchange.method);
    out.Key("ms");
    // Seconds become whole milliseconds, rounded to the nearest: 0.0126 gives 13.
    out.Integer(std::lround(exchange.seconds * 1000.0));
    out.Key("path");
    out.StringReplacingInvalid(place.path);
    out.Key("received");
    out.Unsigned(exchange.responseBytes);
    out.Key("requestBody");
    Body(out, exchange.requestBody);
    out.Key("requestHeaders");
    HeaderList(out, exchange.requestHeaders);
    out.Key("responseBody");
    Body(out, exchange.responseBody);
    out.Key("responseHeaders");
    HeaderList(out, exchange.responseHeaders);
    out.Key("result");
    out.String(ResultName(exchange.result));
    out.Key("sent");
    out.Unsigned(exchange.requestBytes);
    out.Key("status");
    out.Integer(exchange.status);
    out.EndObject();
    entries.push_back(std::make_shared<const std::string>(out.Take()));
    ++fresh;
    while (entries.size() > MAX_ENTRIES) entries.pop_front();
    // Trimming may have dropped entries not yet taken. After 250 exchanges without a TakeNew, 200
    // remain and fresh must fall to 200, or the unsigned subtraction in TakeNew would wrap around.
    fresh = std::min(fresh, entries.size());
}

std::string NetworkLog::TakeNew()
{
    // Two brackets, then each entry with a comma, so the list is built in one allocation.
    std::size_t size = 2;
    for (std::size_t i = entries.size() - fresh; i < entries.size(); ++i) size += entries[i]->size() + 1;
    std::string list;
    list.reserve(size);
    list += '[';
    for (std::size_t i = entries.size() - fresh; i < entries.size(); ++i) {
        // Longer than the opening bracket means an entry is already there, so a comma is due.
        if (list.size() > 1) list += ',';
        list += *entries[i];
    }
    list += ']';
    fresh = 0;
    return list;
}

std::vector<NetworkLog::Entry> NetworkLog::All() const { return {entries.begin(), entries.end()}; }

} // namespace Tovra::Host
