// The SDK over HTTPS to a loopback backend serving a throw-away certificate: the CA named in the
// engine's http.ca_bundle setting is what makes a call succeed, and verification of both the
// certificate and the host name stays on, so an unknown CA or another host name fails the call
// before any request reaches the backend.

#include "SdkTaskFixture.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/core/TovraConstants.h>
#include <tovra/core/TovraExceptions.h>
#include <tovra/engine/core/Settings.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Tovra::Core;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Tovra::Core::Exceptions::TovraRequestError;
using Tovra::Testing::TempDir;
using Tovra::Testing::TestCertificates;

namespace {

constexpr const char* API_KEY = "tls-test-key";
constexpr const char* LINK = "https://shop.example/checkout/chk_tls";

// First base, so the backend outlives the engine and its client's keep-alive connections; the
// certificates come before the server that loads them.
struct WithTlsBackend {
    WithTlsBackend()
    {
        backend.Post(Tovra::Core::TovraConstants::CheckoutLinks, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(R"({"url":")") + LINK + R"(","id":"chk_tls"})", "application/json");
        });
    }

    TempDir folder;
    TestCertificates certificates{folder / "trusted"};
    TestCertificates stranger{folder / "stranger"}; // another CA that never signed the server's certificate
    Tovra::Testing::LoopbackServer backend{
        {.threads = 4, .certFile = certificates.ServerCertFile().string(), .keyFile = certificates.ServerKeyFile().string()}};
    std::string root = backend.Url("");
};

class SdkTls : public WithTlsBackend, public Tovra::Testing::SdkTaskFixture {
protected:
    // The engine's settings with the test root at `root` and, unless empty, `caBundle`.
    static Tovra::Engine::Settings Settings(const std::string& root, const std::string& caBundle)
    {
        Tovra::Engine::Settings settings;
        settings.Set("api.root_url_test", root);
        settings.Set("sdk.demo_avatar_url", "https://cdn.example/avatar.png");
        if (!caBundle.empty()) settings.Set("http.ca_bundle", caBundle);
        return settings;
    }

    Tovra::Engine::Task<TovraCheckout::CheckoutLink> CreateLink()
    {
        TovraCheckout::CheckoutItemData item{"potion", "0.99", 1, "https://img.example/potion.png", "Potion", "Heals."};
        return TovraCheckout::CreateCheckoutLink("player-1", "p1@example.com", "shop", item, API_KEY);
    }
};

} // namespace

TEST_F(SdkTls, ACallSucceedsOnlyWithTheServersCaInTheBundleAndForTheNameItsCertificateNames)
{
    ASSERT_THAT(root, StartsWith("https://127.0.0.1:"));

    Restart(Settings(root, certificates.CaFile().string()));
    auto link = Value(CreateLink());
    EXPECT_EQ(link.first, LINK);
    EXPECT_EQ(link.second, "chk_tls");
    ASSERT_EQ(backend.Requests().size(), 1u);

    struct Refusal {
        const char* name;
        std::string root;
        std::string caBundle;
        const char* mentions; // in the HTTP layer's reason the request error carries
    };
    const std::string localhost = "https://localhost:" + std::to_string(backend.Port());
    const std::vector<Refusal> refusals = {
        {"no bundle: a private CA is not trusted by default", root, "", "SSL certificate problem"},
        {"a bundle of another CA", root, stranger.CaFile().string(), "SSL certificate problem"},
        {"the right CA, but a name the certificate does not hold", localhost, certificates.CaFile().string(), "localhost"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Restart(Settings(refusal.root, refusal.caBundle));

        auto error = Failure<TovraRequestError>(CreateLink());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Code, 0) << "no answer may count as the server's";
        EXPECT_STREQ(error->what(), "[TOVRA] Error - Code: 0, Message: ");
        EXPECT_THAT(error->TransportError.value_or(""), HasSubstr(refusal.mentions));
        EXPECT_EQ(backend.Requests().size(), 1u) << "nothing may be sent over an unverified connection";
    }
}
