/*
 * Drives the pay card's Flagsmith fetch against a loopback server and checks both ends of it: the
 * request that goes out, and the force switch the plugin holds when a page opens. Creating the
 * card starts the fetch, so a test sets the answer, the hold or the host first and only then asks
 * for the card. ReadyCard() also waits for the fetch to end, while TovraPayCard::Instance()
 * returns with it possibly still running, which the tests about waiting need. Frames have to be
 * pumped for a fetch to progress, and plugin.Calls() then shows which opens got through.
 */
#include "popup/PayCardFixture.h"
#include "support/RawCaptureServer.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeviceInfo.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

using Tovra::Engine::LogCapture;
using Tovra::Engine::LogLevel;
using Tovra::Testing::PayCardFixture;
using TovraPopup::TovraPayCard;

namespace {

class FlagsmithConfig : public PayCardFixture {};

// Compared with the whole captured log, so the text must match exactly and be the only line
// logged.
constexpr const char* PARSE_WARNING = "TovraPayCard: Failed to parse Flagsmith response - using defaults";

TEST_F(FlagsmithConfig, PostsTheDeviceIdentityWithTheEnvironmentKey)
{
    ReadyCard();
    // An assertion that ends the test, because the next line indexes the first request.
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/identities/");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("X-Environment-Key"), API_KEY);

    const auto& device = engine().GetDevice();
    // A brace list of string-keyed pairs becomes a JSON object and other lists become arrays, so
    // "traits" is an array of three objects. The ordered type keeps the keys as written here.
    nlohmann::ordered_json expected = {{"identifier", device.deviceUniqueIdentifier},
                                       {"traits",
                                        {{{"trait_key", "bundle_id"}, {"trait_value", device.applicationIdentifier}},
                                         {{"trait_key", "device_model"}, {"trait_value", device.deviceModel}},
                                         {{"trait_key", "os_version"}, {"trait_value", device.operatingSystem}}}}};
    // Compares the serialized text, so a change in key order, trait order or whitespace fails as
    // well as a wrong value.
    EXPECT_EQ(request.body, expected.dump());
}

TEST_F(FlagsmithConfig, SendsItsTwoHeadersInOrderAndAppliesTheAnswer)
{
    const std::string answer = R"({"flags":[{"enabled":true,"feature":{"name":"force_chromecustomtab"}}]})";
    Tovra::Testing::RawCaptureServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                         + std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    // Has to precede ReadyCard(), since the card's fetch starts when the card is created.
    engine().GetSettings().Set("flagsmith.host", raw.Url(""));
    auto& card = ReadyCard();
    auto captured = raw.Captured(std::chrono::seconds(5));
    ASSERT_TRUE(captured.has_value());
    auto request = Tovra::Testing::RawRequest::Split(*captured);
    ASSERT_TRUE(request) << *captured;
    EXPECT_EQ(request->requestLine, "POST /api/v1/identities/ HTTP/1.1");
    // Exactly these, so none of the SDK's headers (its key, its analytics) can leak in unseen;
    // Host and the body's length are HTTP's own.
    EXPECT_EQ(request->headers, (std::vector<std::string>{"Content-Type: application/json", std::string("X-Environment-Key: ") + API_KEY}));
    card.OpenURL("shop.example/item");
    ASSERT_EQ(plugin.Calls().opens.size(), 1u);
    EXPECT_TRUE(plugin.Calls().opens[0].forceSwitch);
}

// One answer and its expected effect: `forced` covers both the switch at the open and the single
// write behind it, and `warned` means PARSE_WARNING is logged and nothing else.
struct FlagCase {
    const char* name;
    int status;
    std::string body;
    bool forced;
    bool warned;
};

TEST_F(FlagsmithConfig, AppliesOnlyAnEnabledChromeCustomTabFlag)
{
    // Valid JSON without a usable flag stays silent, while a body that cannot be read as flags
    // warns. The 70000-level array is balanced JSON and still has to end as a parse failure, not a
    // crash. The 500 case carries an enabling body to show that the status alone rules it out,
    // without a warning.
    const FlagCase cases[] = {
        {"enabled", 200, R"({"flags":[{"enabled":true,"feature":{"name":"force_chromecustomtab"}}]})", true, false},
        {"disabled", 200, R"({"flags":[{"enabled":false,"feature":{"name":"force_chromecustomtab"}}]})", false, false},
        {"safari", 200, R"({"flags":[{"enabled":true,"feature":{"name":"force_sfsafariviewcontroller"}}]})", false, false},
        {"safari then chrome", 200,
         R"({"flags":[{"enabled":true,"feature":{"name":"force_sfsafariviewcontroller"}},)"
         R"({"enabled":true,"feature":{"id":7,"name":"force_chromecustomtab"},"feature_state_value":null}]})",
         true, false},
        {"other names", 200, R"({"flags":[{"enabled":true,"feature":{"name":"dark_mode"}}],"traits":[]})", false, false},
        {"no flags", 200, R"({"traits":[]})", false, false},
        {"empty array", 200, R"({"flags":[]})", false, false},
        {"not json", 200, "<html>gateway</html>", false, true},
        {"wrong shape", 200, R"({"flags":{"enabled":true}})", false, true},
        {"nested too deep", 200, R"({"flags":)" + std::string(70000, '[') + std::string(70000, ']') + R"(,"traits":[]})", false, true},
        {"error status", 500, R"({"flags":[{"enabled":true,"feature":{"name":"force_chromecustomtab"}}]})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.status, c.body);
        // Starts before the card exists, so it catches what the fetch logs.
        LogCapture log;
        auto& card = ReadyCard();
        // Loaded means the fetch has ended, not that it succeeded: it is true for the 500 and the
        // unreadable bodies too.
        EXPECT_TRUE(card.FlagsmithConfigLoaded());
        card.OpenURL("shop.example/item");
        ASSERT_EQ(plugin.Calls().opens.size(), 1u);
        EXPECT_EQ(plugin.Calls().opens[0].forceSwitch, c.forced);
        // A flag that is off or absent causes no write at all, rather than a write of false.
        EXPECT_EQ(plugin.Calls().forceWrites, c.forced ? std::vector<bool>{true} : std::vector<bool>{});
        if (c.warned) EXPECT_EQ(log.Lines(), std::vector<std::string>{PARSE_WARNING});
        else EXPECT_TRUE(log.Lines().empty());

        // The next case gets a fresh card (which fetches again) and a fresh plugin state.
        engine().Destroy(card.GetGameObject());
        Step();
        // Without this the second case would count two opens and stop at the size check.
        plugin.Reset();
    }
}

TEST_F(FlagsmithConfig, AnOpenWaitsForASlowFetchAndGoesAheadInTheFrameItEnds)
{
    HoldAnswers();
    Answer(200, R"({"flags":[{"enabled":true,"feature":{"name":"force_chromecustomtab"}}]})");
    // ReadyCard() would not do here, as it waits for a fetch whose answer is being held.
    auto& card = TovraPayCard::Instance();
    // Transfers move only while frames run, so the request reaches the server by pumping.
    ASSERT_TRUE(PumpFramesUntil([&] { return server.HeldCount() == 1; }));
    card.OpenURL("shop.example/item");
    // Thirty frames pass with the answer still held, so the open is waiting for the fetch and not
    // for a number of frames.
    Step(30);
    EXPECT_TRUE(plugin.Calls().opens.empty());
    EXPECT_FALSE(card.FlagsmithConfigLoaded());

    server.ReleaseHeld();
    // Pumping stops once the card reports loaded, and no further frame runs before the open is
    // checked.
    ASSERT_TRUE(PumpFramesUntil([&] { return card.FlagsmithConfigLoaded(); }));
    ASSERT_EQ(plugin.Calls().opens.size(), 1u);
    EXPECT_TRUE(plugin.Calls().opens[0].forceSwitch) << "the flag reached the page that waited for it";

    card.OpenURL("shop.example/next");
    EXPECT_EQ(plugin.Calls().opens.size(), 2u) << "after the fetch an open needs no frame";
}

TEST_F(FlagsmithConfig, AFetchThatTimesOutStillLetsTheWaitingOpenGoAhead)
{
    HoldAnswers();
    auto& card = TovraPayCard::Instance();
    LogCapture log;
    card.OpenURL("shop.example/item");
    // The clock starts after the card was created, so the measured wait can be a little under the
    // limit: a fetch begun 0.2 seconds earlier shows as about 4.8. Hence the lower bound of 4
    // seconds; the upper one leaves room for a slow machine.
    const auto started = std::chrono::steady_clock::now();
    // The fetch gives up after its 5-second limit: not before, and not long after.
    ASSERT_TRUE(PumpFramesUntil([&] { return card.FlagsmithConfigLoaded(); }, std::chrono::seconds(15)));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::seconds(4));
    EXPECT_LE(waited, std::chrono::seconds(8));
    ASSERT_EQ(plugin.Calls().opens.size(), 1u);
    EXPECT_FALSE(plugin.Calls().opens[0].forceSwitch);
    // A timeout falls back to the defaults silently, unlike an unreadable answer.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FlagsmithConfig, AMissingHostIsReportedAndDoesNotBlockOpens)
{
    engine().GetSettings().Set("flagsmith.host", "");
    LogCapture log;
    auto& card = TovraPayCard::Instance();
    // No frame has run since the card was created, so this failure ends the fetch on the spot.
    EXPECT_TRUE(card.FlagsmithConfigLoaded());
    ASSERT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(log.Contains("Could not send the Flagsmith request"));
    // The warning must not give away the environment key.
    EXPECT_FALSE(log.Contains(API_KEY));
    card.OpenURL("shop.example/item");
    EXPECT_EQ(plugin.Calls().opens.size(), 1u);
}

} // namespace
