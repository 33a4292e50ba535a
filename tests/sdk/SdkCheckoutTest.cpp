// What the checkout-link, link and launcher calls hand back, and the checkout-only rules: the
// multi-item front, the client call's optional members and opening a page in the browser.

#include "SdkFixture.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraCustomLogin.h>
#include <tovra/core/TovraLauncher.h>
#include <tovra/core/TovraLink.h>
#include <tovra/engine/Engine.h>
#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/SpawnUrlOpener.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Tovra::Core;
using Tovra::Engine::LogCapture;
using Tovra::Engine::LogLevel;
using Tovra::Scripts::Core::TovraEnvironment;
using Tovra::Testing::SdkFixture;

namespace {

using Link = TovraCheckout::CheckoutLink;

// Only the id and the name vary, as these are what the tests look for in requests and warnings.
TovraCheckout::CheckoutItemData Item(std::string id, std::string name)
{
    return {std::move(id), "1.99", 1, "https://img.example/i.png", std::move(name), "d"};
}

// Two empty fixtures, so that result mapping and checkout rules are reported as separate suites.
class SdkResults : public SdkFixture {};
class SdkCheckout : public SdkFixture {};

} // namespace

TEST_F(SdkResults, CallsYieldWhatTheAnswerCarries)
{
    // Stays in force until the next Answer, so all five calls below read the same body. The extra
    // member shows that unknown ones are ignored. Link takes the url first and the id second, the
    // reverse of the body.
    Answer(200, R"({"id":"chk_9","url":"https://pay.example/c/9","extra":{"ignored":true}})");
    EXPECT_EQ(Value(TovraCheckout::CreateCheckoutLink("u", "e", "s", Item("a", "A"), "k")), Link("https://pay.example/c/9", "chk_9"));
    EXPECT_EQ(Value(TovraCheckout::CreateCheckoutLinkClient("u", "s", "a", "t")), Link("https://pay.example/c/9", "chk_9"));
    EXPECT_EQ(Value(TovraLauncher::GetLoyaltyUrl("u", "t")).url, "https://pay.example/c/9");
    EXPECT_EQ(Value(TovraLauncher::Checkout("a", "u", "t")).url, "https://pay.example/c/9");
    // The body holds no codeChallenge, so a link call succeeds with an absent value.
    EXPECT_EQ(Value(TovraLink::LinkAccount("ch", "u", "t")).codeChallenge, std::nullopt);

    // Now the reverse: the challenge is there, while url and id are missing for the checkout and
    // launcher calls that follow.
    Answer(200, R"({"codeChallenge":"cc-7"})");
    EXPECT_EQ(Value(TovraLink::LinkAccount("ch", "u", "t")).codeChallenge, "cc-7");
    EXPECT_EQ(Value(TovraCustomLogin::LinkFacebook("c", "u", "app", "fb")).codeChallenge, "cc-7");
    // A record that maps but lacks a value is no error: the value comes back absent, and an empty
    // one stays empty, so the two can be told apart.
    EXPECT_EQ(Value(TovraCheckout::CreateCheckoutLink("u", "e", "s", Item("a", "A"), "k")), Link(std::nullopt, std::nullopt));
    EXPECT_EQ(Value(TovraLauncher::Checkout("a", "u", "t")).url, std::nullopt);
    Answer(200, R"({"url":"","id":"chk_0"})");
    EXPECT_EQ(Value(TovraCheckout::CreateCheckoutLinkClient("u", "s", "a", "t")), Link("", "chk_0"));
}

TEST_F(SdkCheckout, MultipleItemsWarnAndSendOnlyTheFirst)
{
    // In place before the call is made, since the warning may be written before the task is waited
    // for.
    LogCapture log;
    auto task = TovraCheckout::CreateCheckoutLinkWithItems("u", "e", "Pat", "a", "p", "s", "EUR",
                                                           {Item("first", "Gold 'Crate'"), Item("second", "B"), Item("third", "C")}, "k");
    EXPECT_EQ(Value(task), Link("https://pay.example/c/1", "chk_1"));
    // The item's name goes into the warning as it is. Its own quotes are not escaped, hence the
    // doubled quote in the expected text.
    EXPECT_EQ(log.Lines(LogLevel::Warning),
              std::vector<std::string>{"[TOVRA] CreateCheckoutLinkWithItems: Multiple items provided but only the first item "
                                       "'Gold 'Crate'' will be processed. Consider using CreateCheckoutLink for single items."});

    auto requests = server.Requests();
    // One request for three items: the others are dropped, not sent one by one.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find(R"("item":{"id":"first",)"), std::string::npos);
    EXPECT_EQ(requests[0].body.find("second"), std::string::npos);
    EXPECT_NE(requests[0].body.find(R"("currency":"USD")"), std::string::npos);
}

// The empty list is refused before anything happens: no request leaves and no line is logged, not
// even the request body that this call otherwise writes.
TEST_F(SdkCheckout, NoItemsIsAnInvalidArgumentAndSendsNothing)
{
    LogCapture log;
    auto error = Failure<std::invalid_argument>(TovraCheckout::CreateCheckoutLinkWithItems("u", "e", "n", "a", "p", "s", "USD", {}, "k"));
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "At least one item must be provided");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(log.Lines().empty());
}

// An empty string counts as not given. In the first case the email is "" and only the region
// appears; in the third the image and the region are "" and both are left out. The platform is
// sent even when it is Undefined.
TEST_F(SdkCheckout, ClientCallSendsOnlyTheOptionalMembersGiven)
{
    struct Case {
        Platform platform;
        std::optional<std::string> email, image, name, region;
        // The exact user object expected, in the order sent; it also labels the case in failure
        // messages.
        std::string user;
    };
    const std::vector<Case> cases = {
        {Platform::Android, "", std::nullopt, std::nullopt, "EU", R"({"id":"u-1","platform":"ANDROID","region_code":"EU"})"},
        {Platform::Undefined, std::nullopt, std::nullopt, std::nullopt, std::nullopt, R"({"id":"u-1","platform":"UNDEFINED"})"},
        {Platform::IOS, "p@example.com", "", "Pat", "",
         R"({"id":"u-1","platform":"IOS","validated_email":"p@example.com","display_name":"Pat"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        Value(TovraCheckout::CreateCheckoutLinkClient("u-1", "shop", "gems", "t", TovraEnvironment::Test, c.platform, c.email, c.image,
                                                      c.name, c.region));
        // Requests add up over the cases, so the last one belongs to the call just made.
        EXPECT_EQ(server.Requests().back().body, R"({"user":)" + c.user + R"(,"shop_handle":"shop","item_id":"gems"})");
    }
    // The default platform is Undefined.
    Value(TovraCheckout::CreateCheckoutLinkClient("u-1", "shop", "gems", "t"));
    EXPECT_EQ(server.Requests().back().body, R"({"user":{"id":"u-1","platform":"UNDEFINED"},"shop_handle":"shop","item_id":"gems"})");
}

// An absent and an empty url are treated alike: one error line and no browser. A real page is
// opened once and logged as info, without an error.
TEST_F(SdkCheckout, OpenUrlInBrowserOpensAndLogsOrRefusesAnEmptyUrl)
{
    struct Case {
        std::optional<std::string> url;
        std::vector<std::string> opened;
        std::vector<std::string> info, errors;
    };
    const std::string page = "https://pay.example/c/1?x=1";
    const std::vector<Case> cases = {
        {std::nullopt, {}, {}, {"[TOVRA] Cannot open empty URL in browser"}},
        {"", {}, {}, {"[TOVRA] Cannot open empty URL in browser"}},
        {page, {page}, {"[TOVRA] Opened URL in browser: " + page}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or("(absent)"));
        // The list of opened pages is compared as a whole, so each case begins with a restarted
        // engine. The log capture comes after the restart to keep start-up lines out of the
        // comparison.
        Restart(BackendSettings());
        LogCapture log;
        TovraCheckout::OpenUrlInBrowser(c.url);
        EXPECT_EQ(browser().Urls(), c.opened);
        EXPECT_EQ(log.Lines(LogLevel::Info), c.info);
        EXPECT_EQ(log.Lines(LogLevel::Error), c.errors);
    }
}

// A system whose browser command cannot be started: the failure is said, not a success.
TEST_F(SdkCheckout, OpenUrlInBrowserLogsAFailureToOpenAndDoesNotThrow)
{
    // A second engine with a data folder of its own, so it does not share files with the fixture's
    // engine.
    Tovra::Testing::TestEngineParts parts;
    auto options = Tovra::Testing::MakeTestEngineOptions(dataDirectory() / "failing", parts);
    // Replaces the test opener with the one that really starts a process, given a command that
    // does not exist, so the failure comes from the system itself.
    options.urlOpener = std::make_unique<Tovra::Engine::SpawnUrlOpener>(std::vector<std::string>{"tovra-no-such-browser"});
    Tovra::Engine::Engine failing(std::move(options)); // the current engine while it lives
    // Created after the engine, so only lines written from here on are compared.
    LogCapture log;
    EXPECT_NO_THROW(TovraCheckout::OpenUrlInBrowser("https://pay.example/c/1"));
    // The success line must not appear, which shows that it is written only once the opener has
    // succeeded.
    EXPECT_TRUE(log.Lines(LogLevel::Info).empty());
    // The text in brackets is the system's wording for a missing program, so the check expects a
    // POSIX platform with English messages.
    EXPECT_EQ(log.Lines(LogLevel::Error),
              std::vector<std::string>{"[TOVRA] Error opening URL in browser: Cannot open the browser: 'tovra-no-such-browser' "
                                       "could not be started (No such file or directory)"});
}
