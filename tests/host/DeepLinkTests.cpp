/*
 * Checks which URLs count as deep links and that the reason given for a refusal does not repeat
 * the URL, which may carry a login code. The second test sends the same kinds of URL through the
 * preview's JSON input, where a bad link or a wrong set of fields must give an error and no input.
 */
#include "platform/DeepLinkUrl.h"
#include "preview/PreviewInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tovra::Host::DeepLinkUrl;
using Tovra::Host::PreviewInput;

namespace {

struct UrlCase {
    std::string url;
    bool accepted;
};

TEST(DeepLinkUrl, TakesAppSchemesOnlyAndNeverQuotesTheUrl)
{
    const UrlCase cases[] = {
        {"tovrademo://callback?code=abc&state=1", true},
        {"tovrademo://tovra/login?code=xyz", true},
        {"com.example.game:/oauth2redirect", true},
        {"my-app+dev.v2://x", true},
        {"", false},
        {"callback?code=abc", false},
        {"://callback", false},
        {"1app://x", false},
        {"http://127.0.0.1/", false},
        {"HTTPS://shop.example/", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"file:///etc/passwd", false},
        {"tovrademo://call back", false},
        {"tovrademo://callback\n", false},
        {std::string("tovrademo://a\0b", 15), false},
        {"tovrademo://" + std::string(DeepLinkUrl::MAX_BYTES - 12, 'a'), true},
        {"tovrademo://" + std::string(DeepLinkUrl::MAX_BYTES - 11, 'a'), false},
    };
    for (const auto& c : cases) {
        auto problem = DeepLinkUrl::Problem(c.url);
        SCOPED_TRACE(c.url.substr(0, 60));
        EXPECT_EQ(problem.empty(), c.accepted) << problem;
        // An empty url would be found at position 0 of whatever the problem says, so the search
        // for an echo makes sense only for longer ones.
        if (c.url.size() > 4) {
            EXPECT_EQ(problem.find(c.url), std::string::npos);
        }
    }
}

TEST(DeepLinkUrl, GuardsTheInputShapesOfTheBrowserView)
{
    auto link = PreviewInput::Parse(R"({"type":"deeplink","url":"tovrademo://callback?code=abc"})");
    ASSERT_TRUE(link.input) << link.error;
    EXPECT_EQ(link.input->type, PreviewInput::Type::DeepLink);
    EXPECT_EQ(link.input->url, "tovrademo://callback?code=abc");
    auto close = PreviewInput::Parse(R"({"type":"browser-close"})");
    ASSERT_TRUE(close.input);
    EXPECT_EQ(close.input->type, PreviewInput::Type::BrowserClose);

    // Each body has one thing wrong: the url is missing, not a string or not an app link, or there
    // is a field its type does not take.
    for (const char* body : {
             R"({"type":"deeplink"})",
             R"({"type":"deeplink","url":null})",
             R"({"type":"deeplink","url":["tovrademo://x"]})",
             R"({"type":"deeplink","url":"https://evil.example/"})",
             R"j({"type":"deeplink","url":"javascript:alert(1)"})j",
             R"({"type":"deeplink","url":"tovrademo://x","token":"t"})",
             R"({"type":"browser-close","url":"tovrademo://x"})",
         }) {
        auto result = PreviewInput::Parse(body);
        EXPECT_FALSE(result.input) << body;
        EXPECT_FALSE(result.error.empty()) << body;
    }
}

} // namespace
