/*
 * Checks the browser view first alone, then joined to an engine's preview feed. A table of URLs
 * shows that web addresses replace the current page, while others throw and change nothing. The
 * second test follows the page through the feed: a change published by one frame reaches viewers
 * as a message, and a snapshot gives the state at the frame that answers it.
 */
#include "platform/PreviewBrowser.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tovra::Engine::LogCapture;
using Tovra::Engine::LogLevel;
using Tovra::Host::PreviewBrowser;

namespace {

TEST(PreviewBrowser, ShowsTheLatestWebPageAndRefusesOtherUrlsWithoutEchoingThem)
{
    struct Case {
        const char* url;
        bool shown;
    };
    const Case cases[] = {
        {"https://login.example/oauth2/authorize?code_challenge=abc", true},
        {"http://127.0.0.1:8080/checkout/1", true},
        {"HTTPS://shop.example/", true},
        {"tovrademo://callback?code=secret-code", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PreviewBrowser browser;
        browser.Open("https://before.example/");
        // Capture starts after the first Open, so only lines from the URL under test count.
        LogCapture log;
        if (c.shown) {
            EXPECT_NO_THROW(browser.Open(c.url));
        } else {
            try {
                browser.Open(c.url);
                // Does not end the test, so the remaining URLs are still tried. An exception of
                // another type is not caught here and fails the test.
                ADD_FAILURE() << "not refused";
            } catch (const Tovra::Engine::UrlOpenError& e) {
                // An empty string is found in every text, so the check would fail for the empty
                // URL whatever the message says.
                if (*c.url) {
                    EXPECT_EQ(std::string(e.what()).find(c.url), std::string::npos) << e.what();
                }
            }
        }
        EXPECT_TRUE(log.Lines().empty()) << "the caller reports a refusal, the view does not";
        EXPECT_EQ(browser.Current(), c.shown ? std::optional<std::string>(c.url) : std::optional<std::string>("https://before.example/"))
            << "a refused URL leaves the page shown";
        // Close tells whether a page was shown, hence true once and false the second time.
        EXPECT_TRUE(browser.Close());
        EXPECT_FALSE(browser.Current());
        EXPECT_FALSE(browser.Close());
    }
}

// As the engine's opener in a real engine: OpenUrl shows the page, and the feed publishes it.
class PreviewBrowserFeed : public Tovra::Testing::EngineFixture {};

TEST_F(PreviewBrowserFeed, TheEnginesOpenerStateReachesThePreview)
{
    PreviewBrowser browser;
    // The view's network layer gives the frame its own address; the address bar keeps the page's.
    browser.SetFrameSource([](const std::string& url) { return "http://127.0.0.1:9" + url.substr(url.find("/authorize")); });
    Tovra::Host::PreviewServer server(Tovra::Host::PreviewServer::Options{});
    Tovra::Host::PreviewFeed feed(engine(), server, nullptr, &browser);
    auto& broadcast = server.Broadcast();
    Step();
    auto cursor = broadcast.WaitMessages(0, 0ms).cursor;

    browser.Open("https://login.example/authorize?state=1");
    Step();
    auto batch = broadcast.WaitMessages(cursor, 0ms);
    // Opening the page makes exactly one message, with both addresses in it.
    ASSERT_EQ(batch.messages.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(batch.messages[0])["browser"],
              (nlohmann::json{{"url", "https://login.example/authorize?state=1"}, {"frame", "http://127.0.0.1:9/authorize?state=1"}}));

    // Asked for while the page is open but answered by the Step after Close, so the snapshot must
    // already say null.
    auto ticket = broadcast.RequestSnapshot();
    browser.Close();
    Step();
    batch = broadcast.WaitMessages(batch.cursor, 0ms);
    ASSERT_EQ(batch.messages.size(), 1u);
    EXPECT_TRUE(nlohmann::json::parse(batch.messages[0])["browser"].is_null());
    auto snapshot = broadcast.WaitSnapshot(ticket, 0ms);
    ASSERT_TRUE(snapshot);
    auto state = nlohmann::json::parse(snapshot->text);
    EXPECT_TRUE(state["browser"].is_null());
    EXPECT_EQ(snapshot->text.find(server.InstanceToken()), std::string::npos) << "no viewer gets the instance token";
}

} // namespace
