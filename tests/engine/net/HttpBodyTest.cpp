/*
 * Checks what a request puts on the wire: form escaping, raw bodies, header order and a clean
 * start for the next request on the same client. A request is sent, the client is pumped until it
 * is done, and the answer is compared with what went out. The fixture's server echoes bodies and
 * records requests, so headers are looked up by arrival index. The header order test uses a raw
 * capture instead, since the order, spelling and framing of the lines are what it compares.
 */
#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpHeaderBlock.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/HttpPump.h"
#include "support/LoopbackServer.h"
#include "support/RawCaptureServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace Tovra::Engine;
using Tovra::Testing::LoopbackServer;
using Tovra::Testing::PumpUntil;
using Tovra::Testing::RawCaptureServer;
using namespace std::chrono_literals;

namespace {

class HttpBody : public ::testing::Test {
protected:
    HttpBody()
    {
        server.Post("/echo",
                    [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "application/octet-stream"); });
    }

    // Sends and pumps until the request is done or ten seconds pass. It returns void because the
    // ASSERT macros need that, and a failed one leaves just this function: the calling test goes
    // on.
    void Run(HttpRequest& request)
    {
        request.Send();
        ASSERT_TRUE(PumpUntil(
            client, [&] { return request.IsDone(); }, 10s))
            << "request never finished";
        ASSERT_EQ(request.Result(), HttpResult::Success) << request.Error();
    }

    // The index counts recorded requests from 0. A missing request and a missing header give
    // different marker texts, so a failed comparison shows which it was.
    std::string Header(std::size_t index, const std::string& name) const
    {
        auto requests = server.Requests();
        if (index >= requests.size()) return "<no request>";
        auto found = requests[index].headers.find(name);
        return found == requests[index].headers.end() ? "<absent>" : found->second;
    }

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    LoopbackServer server;
    HttpClient client;
};

// Splits the head of a raw request into lines and drops the body. "POST / HTTP/1.1\r\nA:
// 1\r\n\r\nx" gives "POST / HTTP/1.1" and "A: 1". Without a blank line, find returns npos and the
// whole text is split.
std::vector<std::string> HeadLines(const std::string& raw)
{
    std::vector<std::string> lines;
    std::istringstream in(raw.substr(0, raw.find("\r\n\r\n")));
    for (std::string line; std::getline(in, line);) {
        // getline cuts at the line feed and leaves the carriage return, except on the last line,
        // where the cut above already removed it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST_F(HttpBody, FormFieldsAreEscapedInOrder)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string callerType; // "" = leave it to the request
        std::string body, contentType;
    };
    // The first case pins the escaping: a space becomes %20 rather than a plus, a real plus
    // becomes %2B, é becomes its two UTF-8 bytes, and the tilde stays. In the second, z before a
    // shows that fields are not sorted, and the caller's content type survives. A form without
    // fields still sends its type and a length of 0.
    const Case cases[] = {
        {{{"a b&c=d/é", "x~y"}, {"k", "v w+"}, {"empty", ""}},
         "",
         "a%20b%26c%3Dd%2F%C3%A9=x~y&k=v%20w%2B&empty=",
         "application/x-www-form-urlencoded"},
        {{{"z", "1"}, {"a", "2"}},
         "application/x-www-form-urlencoded; charset=utf-8",
         "z=1&a=2",
         "application/x-www-form-urlencoded; charset=utf-8"},
        {{}, "", "", "application/x-www-form-urlencoded"},
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        HttpRequest request(client, HttpMethod::Post, server.Url("/echo"));
        // Set before the form and in lower case, so SetForm must find it whatever the case and not
        // put its default type over it.
        if (!c.callerType.empty()) request.SetHeader("content-type", c.callerType);
        request.SetForm(c.fields);
        Run(request);
        EXPECT_EQ(request.Body(), c.body);
        EXPECT_EQ(Header(index, "Content-Type"), c.contentType) << c.body;
        EXPECT_EQ(Header(index, "Content-Length"), std::to_string(c.body.size())) << c.body;
        ++index;
    }
}

// Above 1 MiB libcurl would ask for "Expect: 100-continue" and label the bytes as a form.
TEST_F(HttpBody, RawBodyArrivesByteExactWithoutExpectOrInventedType)
{
    std::string bytes(1536 * 1024, '\0');
    // i * 7 repeats every 256 bytes, so the second term shifts the pattern by one per 4096-byte
    // block: byte 0 is 0 and byte 4096 is 1. A dropped block or a swap of neighbours then shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    HttpRequest request(client, HttpMethod::Post, server.Url("/echo"));
    request.SetBody(bytes);
    Run(request);
    // EXPECT_TRUE keeps a failure from printing both 1.5 MiB strings.
    EXPECT_TRUE(request.Body() == bytes) << "echoed " << request.Body().size() << " of " << bytes.size() << " bytes";
    EXPECT_EQ(Header(0, "Expect"), "<absent>");
    EXPECT_EQ(Header(0, "Content-Type"), "<absent>");

    HttpRequest json(client, HttpMethod::Post, server.Url("/echo"));
    json.SetHeader("Content-Type", "application/json");
    json.SetBody(R"({"sku":"gem-pack"})");
    Run(json);
    EXPECT_EQ(json.Body(), R"({"sku":"gem-pack"})");
    EXPECT_EQ(Header(1, "Content-Type"), "application/json");
}

TEST(HttpHeaders, GoOutInFirstSetOrderAfterLibcurlsOwn)
{
    RawCaptureServer raw;
    HttpClient client;
    HttpRequest request(client, HttpMethod::Post, raw.Url("/order"));
    // Blocks, built once for many requests, go in as if each of their headers were set in turn.
    HttpHeaderBlock fresh;
    fresh.Add("X-Fresh", "f");
    fresh.Add("x-fresh", "g"); // replaced within the block
    EXPECT_THROW(fresh.Add("Bad Name", "x"), HttpError);
    // On the wire, the line break would end this header and start a second one.
    EXPECT_THROW(fresh.Add("X-Ok", "a\r\nInjected: 1"), HttpError);
    EXPECT_EQ(fresh.Size(), 1u) << "a refused header left the block as it was";
    HttpHeaderBlock shared;
    shared.Add("X-Shared", "s");
    shared.Add("x-FIRST", "from the block"); // one the request already has

    request.SetHeader("X-Second", "old");
    request.SetHeader("X-First", "1");
    request.SetHeaders(fresh); // nothing in common with the request
    request.SetHeader("Authorization", "Bearer t");
    request.SetHeader("x-second", "2"); // replaces in place, whatever the case
    // X-First takes the block's value but keeps its place and its first spelling; X-Shared is new
    // and goes to the end.
    request.SetHeaders(shared);
    // libcurl reads a plain "Name:" as a request to drop that header, so an empty value needs its
    // own handling to be sent.
    request.SetHeader("X-Empty", "");
    // The form adds its Content-Type here, after the headers already set, which is why it closes
    // the expected run.
    request.SetForm({{"a", "b"}});
    request.Send();
    ASSERT_TRUE(PumpUntil(
        client, [&] { return request.IsDone(); }, 10s));
    EXPECT_EQ(request.Result(), HttpResult::Success) << request.Error();
    EXPECT_EQ(request.Body(), "ok");

    auto captured = raw.Captured(5s);
    ASSERT_TRUE(captured.has_value());
    auto lines = HeadLines(*captured);
    ASSERT_GE(lines.size(), 6u) << *captured;
    EXPECT_EQ(lines[0], "POST /order HTTP/1.1");
    // Ours come as one run in the order first set; libcurl writes Host before them and its body
    // framing (Content-Length) after them, and adds no Accept of its own.
    const std::vector<std::string> ours = {"X-Second: 2",
                                           "X-First: from the block",
                                           "X-Fresh: g",
                                           "Authorization: Bearer t",
                                           "X-Shared: s",
                                           "X-Empty:",
                                           "Content-Type: application/x-www-form-urlencoded"};
    auto start = std::find(lines.begin(), lines.end(), ours.front());
    ASSERT_NE(start, lines.end()) << *captured;
    // Keeps the slice below within the lines: seven must be left from start on.
    ASSERT_LE(ours.size(), static_cast<std::size_t>(lines.end() - start)) << *captured;
    EXPECT_EQ(std::vector<std::string>(start, start + static_cast<std::ptrdiff_t>(ours.size())), ours) << *captured;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, start),
              (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(raw.Port())}))
        << *captured;
    EXPECT_EQ(std::vector<std::string>(start + static_cast<std::ptrdiff_t>(ours.size()), lines.end()),
              std::vector<std::string>{"Content-Length: 3"})
        << *captured;
    EXPECT_EQ(captured->substr(captured->size() - 3), "a=b");
}

TEST_F(HttpBody, AReusedHandleCarriesNothingOfTheRequestBefore)
{
    server.Get("/plain", [](const httplib::Request&, httplib::Response& res) { res.set_content("plain", "text/plain"); });
    // The method, header and body set here would show in the GET that follows if the client
    // carried them over.
    HttpRequest post(client, HttpMethod::Post, server.Url("/echo"));
    post.SetHeader("X-Only-Once", "1");
    post.SetBody("first body");
    post.SetTimeout(30);
    Run(post);
    HttpRequest get(client, HttpMethod::Get, server.Url("/plain"));
    Run(get);
    EXPECT_EQ(get.Body(), "plain");
    auto requests = server.Requests();
    // Stops here if a request is missing, before the list is indexed.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(Header(1, "X-Only-Once"), "<absent>");
    EXPECT_EQ(Header(1, "Content-Length"), "<absent>");
}
