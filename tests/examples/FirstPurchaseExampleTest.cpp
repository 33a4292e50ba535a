// The console example, built by the package test against the installed SDK, run against the
// sandbox as a game developer would run it: a checkout link, the page paid, the order printed.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <tovra/sandbox/Sandbox.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Tovra::Testing::ChildProcess;
using namespace std::chrono_literals;

namespace {

struct Case {
    const char* name;
    bool rightKey;
    bool pay;
    int exitCode;
    const char* said; // a fragment of stdout (exit 0) or stderr
};

// The checkout page URL from the example's "checkout <id>: <url>" line, or "".
std::string CheckoutUrl(const std::string& output)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        auto colon = line.find(": ");
        if (line.rfind("checkout ", 0) == 0 && colon != std::string::npos) return line.substr(colon + 2);
    }
    return "";
}

} // namespace

TEST(FirstPurchaseExample, PaysAgainstTheSandboxOrNamesTheRefusal)
{
    const std::vector<Case> cases = {
        {"paid order", true, true, 0, "paid: {\"id\":"},
        {"wrong API key", false, false, 1, "request failed with status 401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tovra::Sandbox::Sandbox sandbox;
        Tovra::Testing::TempDir temp;
        auto settings = temp / "tovra.toml";
        // TOML literal strings: the temporary path needs no escaping. The "browser" opens nothing;
        // the test pays on the page itself.
        std::ofstream(settings) << "[api]\nroot_url = '" << sandbox.BaseUrl() << "'\nroot_url_test = '" << sandbox.BaseUrl()
                                << "'\nkey = '" << (c.rightKey ? sandbox.ApiKey() : std::string("not-the-key")) << "'\n"
                                << "[sdk]\ndemo_avatar_url = 'https://cdn.example.com/avatar.png'\n"
                                << "[browser]\ncommand = ['true']\n"
                                << "[storage]\ndirectory = '" << (temp / "storage").string() << "'\n";
        ChildProcess example(TOVRA_FIRST_PURCHASE_BINARY, {settings.string()},
                             {"HOME=" + (temp / "home").string(), "XDG_CONFIG_HOME=" + (temp / "home" / ".config").string()});
        if (c.pay) {
            ASSERT_TRUE(example.WaitForOutput(": http", 30s)) << example.Output() << example.Errors();
            auto url = CheckoutUrl(example.Output());
            ASSERT_FALSE(url.empty()) << example.Output();
            auto scheme = url.find("://");
            auto path = url.find('/', scheme + 3);
            httplib::Client page(url.substr(0, path));
            auto paid = page.Post(url.substr(path) + "/pay");
            ASSERT_TRUE(paid) << "the checkout page did not answer";
            EXPECT_EQ(paid->status, 200);
        }
        auto exitCode = example.Wait(60s);
        ASSERT_TRUE(exitCode.has_value()) << "the example did not end";
        EXPECT_EQ(*exitCode, c.exitCode) << example.Output() << example.Errors();
        EXPECT_NE((c.exitCode == 0 ? example.Output() : example.Errors()).find(c.said), std::string::npos)
            << example.Output() << example.Errors();
    }
}
