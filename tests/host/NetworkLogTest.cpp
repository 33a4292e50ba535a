// The preview's network panel, engine side: a real exchange on the engine's client reaches the
// page's feed as an entry whose secrets are masked.
#include "preview/NetworkLog.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"
#include "support/EngineFixture.h"
#include "support/LoopbackServer.h"

#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace Tovra::Engine;

namespace {

// A base class rather than a member of the fixture, so that its place in the list of bases decides
// when the server is built and torn down.
struct Backend {
    Tovra::Testing::LoopbackServer server;
};

// Bases are constructed in the order listed and destroyed in reverse, so the backend listens
// before the engine exists and outlasts it. Swapping the two would take the server away while the
// engine is still shutting down.
class NetworkLogTest : public Backend, public Tovra::Testing::EngineFixture {};

TEST_F(NetworkLogTest, AnExchangeReachesTheFeedWithItsSecretsMasked)
{
    server.Post("/oauth2/token", [](const httplib::Request&, httplib::Response& res) {
        // The id_token has the three-part form of a JWT. Its header and payload are base64url of
        // JSON objects, so both begin with eyJ, and that is the string the last loop searches for.
        res.set_content(R"({"access_token":"acc-secret-1","id_token":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2ln","expires_in":300})",
                        "application/json");
    });
    // The client is handed the shared pointer, the feed only a raw one. Declared before the feed,
    // this pointer is released after the feed is destroyed.
    auto network = std::make_shared<Tovra::Host::NetworkLog>();
    engine().GetHttp().SetObserver(network);
    Tovra::Host::PreviewServer preview(Tovra::Host::PreviewServer::Options{});
    Tovra::Host::PreviewFeed feed(engine(), preview, nullptr, nullptr, network.get());
    auto& broadcast = preview.Broadcast();
    Step();
    // A request for a snapshot only yields a ticket; the next Step lets the feed answer it. The
    // test thread drives the frames itself, so waiting would gain nothing, and the 0ms below asks
    // only whether the answer is there.
    auto ticket = broadcast.RequestSnapshot();
    Step();
    auto snapshot = broadcast.WaitSnapshot(ticket, 0ms);
    ASSERT_TRUE(snapshot);
    // The log is empty before the exchange, so an entry found later can only come from the request
    // below.
    EXPECT_TRUE(nlohmann::json::parse(snapshot->text)["net"].empty());

    HttpRequest request(engine().GetHttp(), HttpMethod::Post, server.Url("/oauth2/token"));
    request.SetHeader("X-Tovra-Api-Key", "key-secret-2");
    // The order matters: the masked body is compared as one string, in which grant_type stays
    // readable while code and code_verifier do not.
    request.SetForm({{"grant_type", "authorization_code"}, {"code", "code-secret-3"}, {"code_verifier", "verifier-secret-4"}});
    request.Send();
    ASSERT_TRUE(PumpFramesUntil([&] { return request.IsDone(); }));
    // One more frame after the request is done, so the feed publishes the entry even if the
    // exchange ended late in the last pumped frame.
    Step();

    std::string all;
    nlohmann::json entry;
    // Reads on from the snapshot's sequence, so only messages published after it are seen. The
    // batch is declared in the loop head because it must outlive the iteration over its messages.
    for (auto batch = broadcast.WaitMessages(snapshot->sequence, 0ms); const auto& text : batch.messages) {
        // Keeps the whole text of each message, so the search for secrets covers everything sent
        // and not just the entry.
        all += text;
        auto message = nlohmann::json::parse(text);
        if (message.contains("net")) entry = message["net"][0];
    }
    // Without a message that has "net", entry is still null; the check then stops the test and
    // prints what did arrive.
    ASSERT_TRUE(entry.is_object()) << all;
    EXPECT_EQ(entry["method"], "POST");
    EXPECT_EQ(entry["path"], "/oauth2/token");
    EXPECT_EQ(entry["status"], 200);
    EXPECT_EQ(entry["result"], "ok");
    EXPECT_EQ(entry["requestBody"], "grant_type=authorization_code&code=•••&code_verifier=•••");
    // Two plain strings in braces make a JSON array, not an object, which is the [name, value]
    // form of a header.
    EXPECT_EQ(entry["requestHeaders"][0], (nlohmann::json{"X-Tovra-Api-Key", "•••"}));
    EXPECT_GT(entry["received"].get<int>(), 0);
    for (const char* secret : {"acc-secret", "key-secret", "code-secret", "verifier-secret", "eyJ"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;

    // A viewer arriving later gets the entry in its snapshot.
    auto late = broadcast.RequestSnapshot();
    Step();
    auto again = broadcast.WaitSnapshot(late, 0ms);
    ASSERT_TRUE(again);
    EXPECT_EQ(nlohmann::json::parse(again->text)["net"].size(), 1u);
}

// A body nested past the JSON limit is held back as such, and read only up to the limit (a
// whole reading once crashed the demo on an answer of 70,000 levels).
TEST_F(NetworkLogTest, AnAnswerNestedTooDeepIsShownAsNotShown)
{
    // The text is valid JSON of 7 + 140,000 + 10 = 140,017 bytes. The "id" after the nesting
    // closes the object properly, so depth is the only thing out of the ordinary.
    const std::string deep = R"({"url":)" + std::string(70000, '[') + std::string(70000, ']') + R"(,"id":"x"})";
    server.Get("/deep", [&deep](const httplib::Request&, httplib::Response& res) { res.set_content(deep, "application/json"); });
    auto network = std::make_shared<Tovra::Host::NetworkLog>();
    engine().GetHttp().SetObserver(network);

    HttpRequest request(engine().GetHttp(), HttpMethod::Get, server.Url("/deep"));
    request.Send();
    ASSERT_TRUE(PumpFramesUntil([&] { return request.IsDone(); }));
    Step();

    // No feed takes part here; the log is read directly, and each entry is a pointer to its
    // finished JSON text.
    auto entries = network->All();
    ASSERT_EQ(entries.size(), 1u);
    auto entry = nlohmann::json::parse(*entries[0]);
    EXPECT_EQ(entry["status"], 200);
    // The size is that of the whole answer, although none of the body is shown.
    EXPECT_EQ(entry["received"], deep.size());
    EXPECT_EQ(entry["responseBody"], "••• (JSON nested deeper than 64 levels, not shown)");
}

// Header lists as the page reads them: [[name, value], ...].
nlohmann::json Pairs(const std::vector<std::pair<std::string, std::string>>& headers)
{
    // Starting from array() makes an empty list [] instead of null, and the inner array() keeps
    // each pair an array. Left to plain braces, a list of string pairs would become an object.
    auto list = nlohmann::json::array();
    for (const auto& [name, value] : headers) list.push_back(nlohmann::json::array({name, value}));
    return list;
}

// Each entry is written as text once, when its exchange ends; the page must read from it what
// it always read: the URL split into host and path, bodies cut with the rest's size said, and
// text that is not UTF-8 shown with U+FFFD rather than failing the entry.
TEST(NetworkLogEntry, IsWrittenOnceAsThePageReadsIt)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // A three-byte character straddles the cut: its first byte stays, and shows as U+FFFD.
    std::string longBody = std::string(Tovra::Host::NetworkLog::MAX_BODY_CHARS - 1, 'a') + "\xE2\x82\xAC" + std::string(100, 'b');
    struct Case {
        const char* name;
        HttpExchange exchange;
        nlohmann::json expected; // the members to check
    };
    // Supplies the members most cases share; each block below then changes only what its case is
    // about.
    auto exchange = [](std::string url) {
        HttpExchange e;
        e.id = 7;
        e.method = "POST";
        e.url = std::move(url);
        e.result = HttpResult::Success;
        e.status = 201;
        // 12.6 ms, which the entry must round to 13; cutting off the fraction would give 12.
        e.seconds = 0.0126;
        return e;
    };
    std::vector<Case> cases;
    {
        auto e = exchange("http://127.0.0.1:8080/a/b?x=1&y=%20");
        e.requestHeaders = {{"Content-Type", "application/json"}, {"X-Tovra-Api-Key", "•••"}};
        // The quotes and backslashes have to be escaped when the entry is written and come back
        // unchanged when it is parsed.
        e.requestBody = R"({"sku":"gems","note":"say \"hi\"\n"})";
        e.responseHeaders = {{"Date", "today"}};
        e.responseBody = "ok";
        // The body above has 36 characters, so an entry with "sent" at 40 must take the number
        // from here and not measure the text.
        e.requestBytes = 40;
        e.responseBytes = 2;
        cases.push_back({"every member",
                         e,
                         {{"id", 7},
                          {"method", "POST"},
                          {"host", "127.0.0.1:8080"},
                          {"path", "/a/b?x=1&y=%20"},
                          {"status", 201},
                          {"result", "ok"},
                          {"error", ""},
                          {"ms", 13},
                          {"sent", 40},
                          {"received", 2},
                          {"requestHeaders", Pairs({{"Content-Type", "application/json"}, {"X-Tovra-Api-Key", "•••"}})},
                          {"requestBody", R"({"sku":"gems","note":"say \"hi\"\n"})"},
                          {"responseHeaders", Pairs({{"Date", "today"}})},
                          {"responseBody", "ok"}}});
    }
    {
        // Nothing can be split into host and path, so the host is empty and the path carries the
        // whole text.
        auto e = exchange("not a url");
        e.result = HttpResult::ConnectionError;
        e.status = 0;
        e.error = "Could not resolve host";
        cases.push_back({"a URL that does not read", e, {{"host", ""}, {"path", "not a url"}, {"result", "connection"}, {"status", 0}}});
    }
    {
        auto e = exchange("https://shop.example.com/");
        e.responseBody = longBody;
        // The body is MAX_BODY_CHARS + 102 bytes long: one less than the limit in a's, 3 for the
        // character, 100 b's. The cut leaves out the character's last two bytes and the b's, hence
        // 102.
        std::string shown = longBody.substr(0, Tovra::Host::NetworkLog::MAX_BODY_CHARS - 1) + replacement + "\n… (102 more bytes)";
        // The URL names no port, so the host is shown with the https default, 443.
        cases.push_back({"a long body", e, {{"host", "shop.example.com:443"}, {"responseBody", shown}}});
    }
    {
        auto e = exchange("https://shop.example.com/raw");
        // The literal is split because a hex escape takes every hex digit that follows, and b is
        // one.
        e.responseHeaders = {{"X-Odd", "a\xFF" "b"}};
        // C3 opens a two-byte character, but 28 is a plain "(" and cannot continue it. Only the
        // first byte is replaced; the bracket stays.
        e.responseBody = "\xC3\x28 binary";
        cases.push_back({"bytes that are not UTF-8",
                         e,
                         {{"responseHeaders", Pairs({{"X-Odd", "a" + replacement + "b"}})}, {"responseBody", replacement + "( binary"}}});
    }
    for (const auto& c : cases) {
        Tovra::Host::NetworkLog log;
        log.OnExchange(c.exchange);
        auto entries = log.All();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        auto entry = nlohmann::json::parse(*entries[0]);
        // The first case lists all 14 members, so a member added to the entry has to be added
        // there too. The count comes before the loop below because entry[key] would insert a
        // missing key as null.
        EXPECT_EQ(entry.size(), 14u) << c.name;
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(entry[key], value) << c.name << ": " << key;
        // All() did not use up the new entries: TakeNew still returns this one, as the text of a
        // JSON array, and afterwards nothing is new.
        EXPECT_EQ(nlohmann::json::parse(log.TakeNew()), nlohmann::json::array({entry})) << c.name;
        EXPECT_FALSE(log.HasNew());
    }
}

// Frames carry only the exchanges that ended since the last one; a viewer who joins gets every
// kept entry, the newest 200, in order, and two viewers joining together get the same.
TEST_F(NetworkLogTest, FramesCarryTheNewEntriesAndAJoiningViewerAllKept)
{
    auto network = std::make_shared<Tovra::Host::NetworkLog>();
    Tovra::Host::PreviewServer preview(Tovra::Host::PreviewServer::Options{});
    Tovra::Host::PreviewFeed feed(engine(), preview, nullptr, nullptr, network.get());
    auto& broadcast = preview.Broadcast();
    Step();
    // Skips whatever the first frame published, so the counts below start from here.
    std::uint64_t cursor = broadcast.WaitMessages(0, 0ms).cursor;
    // Hands exchanges straight to the log as the client's observer would; no request is made and
    // nothing needs to listen on port 9.
    auto log = [&](std::uint64_t id) {
        HttpExchange e;
        e.id = id;
        e.method = "GET";
        e.url = "http://127.0.0.1:9/item/" + std::to_string(id);
        e.responseBody = std::string(3000, 'x');
        network->OnExchange(e);
    };
    auto ids = [](const nlohmann::json& net) {
        std::vector<std::uint64_t> out;
        for (const auto& entry : net) out.push_back(entry["id"].get<std::uint64_t>());
        return out;
    };
    // Moves the cursor on with each call, so two calls never return the same message. A message
    // without "net" counts as an empty list.
    auto newIds = [&] {
        std::vector<std::uint64_t> out;
        auto batch = broadcast.WaitMessages(cursor, 0ms);
        cursor = batch.cursor;
        for (const auto& text : batch.messages)
            for (auto id : ids(nlohmann::json::parse(text).value("net", nlohmann::json::array()))) out.push_back(id);
        return out;
    };

    const std::size_t total = Tovra::Host::NetworkLog::MAX_ENTRIES + 5;
    // With 200 kept, total is 205 and ids 1 to 203 arrive before a single frame. The first three
    // have been dropped by then, so the frame can carry only 200.
    for (std::uint64_t id = 1; id <= total - 2; ++id) log(id);
    Step();
    EXPECT_EQ(newIds().size(), Tovra::Host::NetworkLog::MAX_ENTRIES) << "more than are kept came in one frame";
    log(total - 1);
    log(total);
    Step();
    EXPECT_EQ(newIds(), (std::vector<std::uint64_t>{total - 1, total}));
    Step();
    EXPECT_TRUE(newIds().empty());

    // Both tickets are taken before the one Step, so a single frame answers them with the same
    // text.
    auto first = broadcast.RequestSnapshot();
    auto second = broadcast.RequestSnapshot();
    Step();
    auto a = broadcast.WaitSnapshot(first, 0ms);
    auto b = broadcast.WaitSnapshot(second, 0ms);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->text, b->text);
    std::vector<std::uint64_t> kept;
    // From 205 - 200 + 1 = 6 up to 205: the newest 200, oldest first.
    for (std::uint64_t id = total - Tovra::Host::NetworkLog::MAX_ENTRIES + 1; id <= total; ++id) kept.push_back(id);
    auto snapshot = nlohmann::json::parse(a->text);
    EXPECT_EQ(ids(snapshot["net"]), kept);
    EXPECT_EQ(snapshot["snapshot"], true);

    // What a viewer already got stays as it was when the log moves on.
    log(total + 1);
    Step();
    EXPECT_EQ(newIds(), (std::vector<std::uint64_t>{total + 1}));
    // The snapshot handed out earlier owns its text, so dropping id 6 from the log does not alter
    // it.
    EXPECT_EQ(nlohmann::json::parse(a->text), snapshot);
    auto late = broadcast.RequestSnapshot();
    Step();
    auto c = broadcast.WaitSnapshot(late, 0ms);
    ASSERT_TRUE(c);
    // Id 206 pushed out id 6, so the new viewer gets 7 to 206, still 200 entries.
    kept.erase(kept.begin());
    kept.push_back(total + 1);
    EXPECT_EQ(ids(nlohmann::json::parse(c->text)["net"]), kept);
}

} // namespace
