// The path a request names is the path the peer reads: libcurl folds "." and ".." segments
// unless told not to, which would send a request (and its API key) to another endpoint.
#include <tovra/engine/net/HttpClient.h>
#include <tovra/engine/net/HttpRequest.h>

#include "support/HttpPump.h"
#include "support/RawCaptureServer.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tovra::Engine;
using Tovra::Testing::PumpUntil;
using Tovra::Testing::RawCaptureServer;
using namespace std::chrono_literals;

TEST(HttpPath, DotSegmentsGoOutAsTheCallerWroteThem)
{
    struct Case {
        HttpMethod method;
        const char* path;
    };
    const Case cases[] = {
        {HttpMethod::Post, "/sdk/checkout_links/order/."},
        {HttpMethod::Post, "/sdk/checkout_links/order/.."},
        {HttpMethod::Get, "/a/./b/../c"},
        {HttpMethod::Get, "/a/%2e%2e/b"},
        {HttpMethod::Get, "/../top?q=./x"},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RawCaptureServer peer;
        HttpRequest request(client, c.method, peer.Url(c.path));
        if (c.method == HttpMethod::Post) request.SetForm({});
        request.Send();
        ASSERT_TRUE(PumpUntil(
            client, [&] { return request.IsDone(); }, 10s));
        EXPECT_EQ(request.Result(), HttpResult::Success) << request.Error();
        auto captured = peer.Captured(5s);
        ASSERT_TRUE(captured.has_value());
        const std::string method = c.method == HttpMethod::Post ? "POST " : "GET ";
        EXPECT_EQ(captured->substr(0, captured->find("\r\n")), method + c.path + " HTTP/1.1");
    }
}
