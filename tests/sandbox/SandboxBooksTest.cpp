// What anyone may ask the sandbox to remember (a link code takes no key at all) and what
// signed-in players leave behind (codes nobody exchanged, refresh tokens that never rotate) is
// bounded: when a book is full the oldest entry goes, and an entry past its lifetime is refused.
// The sandbox reads those lifetimes from a clock the test turns.
#include "sandbox/SandboxLoginFlow.h"

#include <tovra/sandbox/SandboxConfig.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace Tovra::Testing;
using namespace std::chrono_literals;
using Tovra::Sandbox::Sandbox;
using Tovra::Sandbox::SandboxConfig;

namespace {

struct Book {
    const char* name;
    std::size_t SandboxConfig::*bound;
    std::chrono::seconds lifetime;
    std::function<std::string(const SandboxLoginFlow&)> issue;
    /// Whether the sandbox takes the entry (once, for a one-time code).
    std::function<bool(const SandboxLoginFlow&, const std::string&)> accepts;
};

const std::vector<Book>& Books()
{
    static const std::vector<Book> books = {
        {"link codes", &SandboxConfig::keptLinkCodes, 10min,
         [](const SandboxLoginFlow& flow) {
             return SandboxLoginFlow::QueryValue(flow.Client().PostForm("/webshop/link", "framed=0").location, "code");
         },
         [](const SandboxLoginFlow& flow, const std::string& code) {
             auto approval = nlohmann::json{{"code", code}, {"user", {{"id", "p"}, {"email", "p@example.com"}}}}.dump();
             return flow.Client().Post("/sdk/custom_login/approve", approval, flow.Client().ApiKey()).status == 200;
         }},
        {"sign-in codes", &SandboxConfig::keptSignInCodes, 5min, [](const SandboxLoginFlow& flow) { return flow.NewCode(); },
         [](const SandboxLoginFlow& flow, const std::string& code) { return flow.Token(flow.ExchangeFields(code)).status == 200; }},
        {"refresh tokens", &SandboxConfig::keptRefreshTokens, 30 * 24h,
         [](const SandboxLoginFlow& flow) { return flow.SignedIn().value("refresh_token", ""); },
         [](const SandboxLoginFlow& flow, const std::string& token) { return flow.Token(flow.RefreshFields(token)).status == 200; }},
    };
    return books;
}

TEST(SandboxBooks, KeepABoundedNumberAndRefuseWhatOutlivedItsLifetime)
{
    for (const auto& book : Books()) {
        SCOPED_TRACE(book.name);
        auto turned = std::make_shared<std::atomic<std::chrono::seconds>>(0s);
        SandboxConfig config;
        config.*book.bound = 2;
        config.clock = [turned] { return std::chrono::steady_clock::now() + turned->load(); };
        Sandbox sandbox(config);
        SandboxLoginFlow flow(sandbox);

        std::string oldest = book.issue(flow), middle = book.issue(flow), newest = book.issue(flow);
        ASSERT_FALSE(oldest.empty() || middle.empty() || newest.empty());
        EXPECT_FALSE(book.accepts(flow, oldest)) << "the oldest made room";
        EXPECT_TRUE(book.accepts(flow, newest));

        *turned = book.lifetime + 1s;
        EXPECT_FALSE(book.accepts(flow, middle)) << "expired";
        EXPECT_TRUE(book.accepts(flow, book.issue(flow))) << "one issued now lives";
    }
}

} // namespace
