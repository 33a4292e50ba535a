// The preview's log panel, engine side: the app's lines reach the page's feed with their level
// and time, secrets masked before they leave the engine, and a late viewer gets those kept.
#include "preview/LogPanel.h"
#include "preview/PreviewFeed.h"
#include "preview/PreviewServer.h"
#include "support/EngineFixture.h"

#include <tovra/engine/core/Log.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <thread>

using namespace std::chrono_literals;
using namespace Tovra::Engine;

namespace {

class LogPanelTest : public Tovra::Testing::EngineFixture {};

TEST_F(LogPanelTest, LinesReachTheFeedWithLevelTimeAndTheirSecretsMasked)
{
    Tovra::Host::LogPanel panel;
    Tovra::Host::PreviewServer preview(Tovra::Host::PreviewServer::Options{});
    Tovra::Host::PreviewFeed feed(engine(), preview, nullptr, nullptr, nullptr, &panel);
    auto& broadcast = preview.Broadcast();
    Step();
    auto ticket = broadcast.RequestSnapshot();
    Step();
    auto snapshot = broadcast.WaitSnapshot(ticket, 0ms);
    ASSERT_TRUE(snapshot);
    auto sequence = snapshot->sequence;

    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2lnbmF0dXJl";
    Log::Info("[StoreExample] Granted: Battle Pass");
    Log::Warning("[Auth] OAuth error: denied - token " + jwt);
    Log::Error("[Auth] callback tovrademo://callback?code=code-secret-1&state=s refused");
    // A line from another thread lands too (the preview's server threads log).
    std::thread([] { Log::Info("[Demo] from a server thread"); }).join();
    Step();

    std::string all;
    nlohmann::json lines = nlohmann::json::array();
    for (auto batch = broadcast.WaitMessages(sequence, 0ms); const auto& text : batch.messages) {
        all += text;
        auto message = nlohmann::json::parse(text);
        if (message.contains("log"))
            for (auto& line : message["log"]) lines.push_back(line);
    }
    struct Expected {
        const char* level;
        const char* text;
    };
    const Expected expected[] = {
        {"info", "[StoreExample] Granted: Battle Pass"},
        {"warning", "[Auth] OAuth error: denied - token •••"},
        {"error", "[Auth] callback tovrademo://callback?code=•••&state=s refused"},
        {"info", "[Demo] from a server thread"},
    };
    ASSERT_GE(lines.size(), std::size(expected)) << all;
    // Lines the engine itself wrote meanwhile may come first; ours come in their order.
    std::size_t first = lines.size() - std::size(expected);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& line = lines[first + i];
        EXPECT_EQ(line["level"], expected[i].level) << line;
        EXPECT_EQ(line["text"], expected[i].text) << line;
        EXPECT_TRUE(std::regex_match(line["time"].get<std::string>(), std::regex(R"(\d\d:\d\d:\d\d)"))) << line;
    }
    for (const char* secret : {"eyJ", "code-secret"}) EXPECT_EQ(all.find(secret), std::string::npos) << secret;

    // A viewer arriving later gets the kept lines in its snapshot, masked the same way.
    auto late = broadcast.RequestSnapshot();
    Step();
    auto again = broadcast.WaitSnapshot(late, 0ms);
    ASSERT_TRUE(again);
    auto kept = nlohmann::json::parse(again->text)["log"];
    ASSERT_GE(kept.size(), std::size(expected));
    EXPECT_EQ(kept.back()["text"], "[Demo] from a server thread");
    EXPECT_EQ(again->text.find("eyJ"), std::string::npos);
}

TEST_F(LogPanelTest, KeepsTheLatestLinesAndCutsLongOnes)
{
    Tovra::Host::LogPanel panel;
    for (std::size_t i = 0; i < Tovra::Host::LogPanel::MAX_ENTRIES + 5; ++i) Log::Info("line " + std::to_string(i));
    Log::Info(std::string(Tovra::Host::LogPanel::MAX_LINE_CHARS + 10, 'x'));
    auto taken = panel.TakeNew();
    EXPECT_EQ(taken.size(), Tovra::Host::LogPanel::MAX_ENTRIES + 6);
    EXPECT_TRUE(panel.TakeNew().empty()) << "a line is handed over once";
    auto kept = panel.All();
    ASSERT_EQ(kept.size(), Tovra::Host::LogPanel::MAX_ENTRIES);
    EXPECT_EQ(kept.front()["text"], "line 6");
    EXPECT_EQ(kept.back()["text"], std::string(Tovra::Host::LogPanel::MAX_LINE_CHARS, 'x') + "… (10 more bytes)");
}

} // namespace
