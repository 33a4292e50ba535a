#include "platform/DeepLinkHandOver.h"
#include "platform/InstanceFile.h"
#include "support/ChildProcess.h"
#include "support/ClosedPort.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

#include <tovra/engine/storage/AtomicFile.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Tovra::Host::DeepLinkHandOver;
using Tovra::Host::InstanceFile;
using Tovra::Testing::ChildProcess;

namespace {

// Sanitizer builds start slower; every wait is bounded.
constexpr auto START = 60s;
// Bounds every wait after start-up: for a line of output or for an exit.
constexpr auto STEP = 30s;
// A one-time code that must never show up in anyone's output.
constexpr const char* LINK = "tovrademo://callback?code=handover-secret-8d41";

// tovra-demo children whose data folder is a temporary one ($XDG_CONFIG_HOME/tovra).
class InstanceHandOver : public ::testing::Test {
protected:
    std::vector<std::string> Environment() const { return {"XDG_CONFIG_HOME=" + config.Path().string(), "TOVRA_SETTINGS_FILE="}; }
    // Must name the same folder as the XDG_CONFIG_HOME in Environment, as the tests read and write
    // the file the children use.
    std::filesystem::path File() const { return InstanceFile::In(config.Path() / "tovra"); }

    // Returns once the child has printed its first line, so it is already serving when a test goes
    // on. Port 0 lets the system pick a free port, so several children can run side by side. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--no-browser", "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto child = std::make_unique<ChildProcess>(TOVRA_DEMO_BINARY, args, Environment());
        auto line = child->FirstLine(START);
        EXPECT_TRUE(line && line->starts_with("Preview: http://127.0.0.1:")) << line.value_or("(no line)");
        return child;
    }

    // Exit code 0 shows that the child handled SIGTERM and left by its normal path; a process
    // killed by the signal would not give it.
    static void StopCleanly(ChildProcess& child)
    {
        child.Signal(SIGTERM);
        EXPECT_EQ(child.Wait(STEP), 0) << child.Errors();
    }

    Tovra::Testing::TempDir config;
};

TEST_F(InstanceHandOver, ASecondInvocationHandsItsLinkToTheRunningOneAndExits)
{
    auto first = Start();
    auto written = InstanceFile::Read(File());
    ASSERT_TRUE(written);
    EXPECT_NE(first->Output().find(":" + std::to_string(written->port) + "/"), std::string::npos) << "the port it serves on";
    auto mode = std::filesystem::status(File()).permissions();
    // The file holds the token, so exactly the owner may read and write it, and group and others
    // get nothing.
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ChildProcess second(TOVRA_DEMO_BINARY, {"--deep-link", LINK}, Environment());
    EXPECT_EQ(second.Wait(STEP), 0) << second.Errors();
    EXPECT_NE(second.Output().find("Deep link handed to the running tovra-demo"), std::string::npos);
    EXPECT_TRUE(first->WaitForOutput("[Demo] deep link received", STEP)) << first->Errors();

    StopCleanly(*first);
    EXPECT_FALSE(std::filesystem::exists(File())) << "removed at a clean exit";
    // Searched after both processes have ended, so late output is covered too. The token from the
    // file must stay out of the output just as the link's code must.
    for (const auto* text : {&first->Output(), &first->Errors(), &second.Output(), &second.Errors()}) {
        EXPECT_EQ(text->find("handover-secret"), std::string::npos);
        EXPECT_EQ(text->find(written->token), std::string::npos);
    }
}

TEST_F(InstanceHandOver, WithNobodyAnsweringTheLinkBecomesTheLaunchUrl)
{
    // A file left by an instance that died: its port refuses, so it is stale.
    Tovra::Testing::ClosedPort gone;
    Tovra::Engine::AtomicFile::Write(File(), R"({"port":)" + std::to_string(gone.Port()) + R"(,"token":"left-over-token"})");
    // The refused connection counts as no instance rather than as an error, and this is what lets
    // the start below go ahead with the link.
    EXPECT_EQ(DeepLinkHandOver::Send(config.Path() / "tovra", LINK, 2s).outcome, DeepLinkHandOver::Outcome::NoInstance);

    auto app = Start({"--deep-link", LINK});
    EXPECT_TRUE(app->WaitForOutput("[Demo] launched with a deep link", STEP)) << app->Errors();
    auto replaced = InstanceFile::Read(File());
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->port, gone.Port()) << "the new instance names itself";
    StopCleanly(*app);
    EXPECT_EQ(app->Errors().find("handover-secret"), std::string::npos);
}

// A demo that was killed leaves its file behind, and another program may listen on its port
// since. One that answers 204 to everything must prove that it holds the file's token before it
// is told anything; it cannot, so it learns neither the token nor the link, and the new demo
// starts with the link itself and claims the file.
TEST_F(InstanceHandOver, AStrangerOnAStalePortGetsNeitherTheTokenNorTheLink)
{
    Tovra::Testing::LoopbackServer stranger;
    auto agree = [](const httplib::Request&, httplib::Response& res) { res.status = 204; };
    stranger.Get(".*", agree);
    stranger.Post(".*", agree);
    const std::string token = "stale-instance-token-7c2e";
    Tovra::Engine::AtomicFile::Write(File(), R"({"port":)" + std::to_string(stranger.Port()) + R"(,"token":")" + token + R"("})");

    EXPECT_FALSE(DeepLinkHandOver::Answers(*InstanceFile::Read(File())));
    EXPECT_EQ(DeepLinkHandOver::Send(config.Path() / "tovra", LINK, 2s).outcome, DeepLinkHandOver::Outcome::NoInstance);
    auto app = Start({"--deep-link", LINK});
    EXPECT_TRUE(app->WaitForOutput("[Demo] launched with a deep link", STEP)) << app->Errors();
    EXPECT_EQ(app->Output().find("handed"), std::string::npos);
    auto claimed = InstanceFile::Read(File());
    ASSERT_TRUE(claimed);
    EXPECT_NE(claimed->port, stranger.Port()) << "the new instance names itself";
    StopCleanly(*app);

    auto asked = stranger.Requests();
    EXPECT_GE(asked.size(), 3u) << "asked by Answers, Send and the demo's hand-over and claim";
    for (const auto& request : asked) {
        EXPECT_EQ(request.method + " " + request.path, "GET /instance") << "only ever asked for its proof";
        EXPECT_EQ(request.body.find("handover-secret"), std::string::npos);
        for (const auto& [name, value] : request.headers) {
            EXPECT_EQ(value.find(token), std::string::npos) << name;
            EXPECT_EQ(value.find("handover-secret"), std::string::npos) << name;
        }
    }
}

TEST_F(InstanceHandOver, ABadLinkIsRefusedBeforeAnythingStartsAndNotEchoed)
{
    for (const char* link :
         {"https://shop.example/?code=handover-secret", "javascript:alert('handover-secret')", "no scheme handover-secret"}) {
        ChildProcess bad(TOVRA_DEMO_BINARY, {"--deep-link", link}, Environment());
        EXPECT_EQ(bad.Wait(STEP), 2) << link;
        EXPECT_NE(bad.Errors().find("--deep-link"), std::string::npos) << link;
        EXPECT_EQ(bad.Errors().find("handover-secret"), std::string::npos) << link;
    }
    // No instance file was left behind by any of the three refused calls.
    EXPECT_FALSE(std::filesystem::exists(File()));
}

} // namespace

namespace {

// A second tovra-demo (its own preview) leaves the running one's file alone, at start and at
// exit, so --deep-link still reaches the first; once the first is gone, the second claims it.
TEST_F(InstanceHandOver, ASecondDemoNeverTakesTheFileOfARunningOne)
{
    auto first = Start();
    auto written = InstanceFile::Read(File());
    ASSERT_TRUE(written);
    auto second = Start();
    EXPECT_TRUE(second->WaitForOutput("another tovra-demo runs", STEP)) << second->Errors();
    // The token tells the instances apart: the same token means the file still names the first
    // one, although the second is up.
    EXPECT_EQ(InstanceFile::Read(File())->token, written->token);
    StopCleanly(*second);
    ASSERT_TRUE(std::filesystem::exists(File())) << "the second must not remove the first's file";
    EXPECT_EQ(InstanceFile::Read(File())->token, written->token);

    ChildProcess link(TOVRA_DEMO_BINARY, {"--deep-link", LINK}, Environment());
    EXPECT_EQ(link.Wait(STEP), 0) << link.Errors();
    EXPECT_TRUE(first->WaitForOutput("[Demo] deep link received", STEP)) << first->Errors();

    // Starts while the first still holds the file, so it has to notice by itself that the first
    // has gone. The file is read only after the message that says so, since the claim comes some
    // time after the first one's exit.
    auto third = Start();
    StopCleanly(*first);
    EXPECT_TRUE(third->WaitForOutput("[Demo] deep links now reach this instance", STEP)) << third->Errors();
    auto claimed = InstanceFile::Read(File());
    ASSERT_TRUE(claimed);
    EXPECT_NE(claimed->token, written->token);
    StopCleanly(*third);
}

} // namespace
