// The browser view's network layer against a real provider stand-in on loopback: what the frame
// asks is forwarded, redirects stay in the view or become the app's deep link, and another
// site's page gets nothing.
#include "platform/BrowserViewProxy.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

using Tovra::Host::BrowserViewProxy;

namespace {

class BrowserViewProxyTest : public ::testing::Test {
protected:
    BrowserViewProxyTest()
    {
        provider.Get("/login", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc; Domain=provider.example; Path=/; HttpOnly");
            res.set_content("form for " + req.get_param_value("client_id"), "text/html");
        });
        provider.Post("/login", [this](const httplib::Request& req, httplib::Response& res) {
            res.status = 303;
            std::string where = req.body == "action=elsewhere" ? provider.Url("/next") : "tovrademo://callback?code=c0de";
            res.set_header("Location", where);
            res.set_content("cookie " + req.get_header_value("Cookie"), "text/plain");
        });
        provider.Get("/next", [](const httplib::Request&, httplib::Response& res) { res.set_content("next page", "text/plain"); });
    }

    httplib::Result Ask(const std::string& method, const std::string& path, httplib::Headers headers = {}, const std::string& body = {})
    {
        httplib::Client client(proxy.Origin());
        client.set_follow_location(false);
        client.set_url_encode(false);
        return method == "POST" ? client.Post(path, headers, body, "application/x-www-form-urlencoded") : client.Get(path, headers);
    }

    Tovra::Testing::LoopbackServer provider;
    std::mutex mutex;
    std::vector<std::string> appLinks;
    BrowserViewProxy proxy{[this](const std::string& url) {
        std::lock_guard lock(mutex);
        appLinks.push_back(url);
    }};
};

TEST_F(BrowserViewProxyTest, FramesTheProviderAndHandsItsRedirectToTheApp)
{
    EXPECT_EQ(proxy.FrameUrlFor("tovrademo://callback"), "") << "only web pages are framed";
    std::string frame = proxy.FrameUrlFor(provider.Url("/login?client_id=app%201#top"));
    ASSERT_EQ(frame, proxy.Origin() + "/login?client_id=app%201");

    auto page = Ask("GET", "/login?client_id=app%201", {{"Sec-Fetch-Site", "same-site"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "form for app 1");
    EXPECT_EQ(page->get_header_value("Set-Cookie"), "session=abc; Path=/; HttpOnly") << "kept for the view's own host";

    // The provider's redirect into the app: the app gets the link, the frame a page of its own.
    auto signedIn = Ask("POST", "/login", {{"Cookie", "session=abc"}, {"Sec-Fetch-Site", "same-origin"}}, "action=sign-in");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->status, 200);
    EXPECT_FALSE(signedIn->has_header("Location"));
    EXPECT_EQ(signedIn->body.find("c0de"), std::string::npos) << "the code stays out of the frame";
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(appLinks, std::vector<std::string>{"tovrademo://callback?code=c0de"});
    }
    // A redirect within the web stays in the view, on its address.
    auto moved = Ask("POST", "/login", {}, "action=elsewhere");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 303);
    EXPECT_EQ(moved->get_header_value("Location"), proxy.Origin() + "/next");
    auto next = Ask("GET", "/next");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "next page");
    EXPECT_EQ(provider.Requests().size(), 4u);

    // Another site's page reaches neither the provider nor the app.
    auto forged = Ask("POST", "/login", {{"Sec-Fetch-Site", "cross-site"}}, "action=sign-in");
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 403);
    EXPECT_EQ(provider.Requests().size(), 4u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(appLinks.size(), 1u);
}

} // namespace
