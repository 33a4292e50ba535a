// The SDK's state between calls belongs to the engine it serves: two engines in one thread
// keep their own analytics headers and API roots.

#include "SdkFixture.h"
#include "support/TempDir.h"

#include <tovra/core/TovraCheckout.h>
#include <tovra/engine/net/HttpClientAccess.h>
#include <tovra/engine/platform/DeviceInfo.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Tovra::Core::TovraCheckout;
using Tovra::Engine::Task;
using Tovra::Testing::SdkFixture;

namespace {

class SdkEngineState : public SdkFixture {
protected:
    // A checkout-link call on the current engine, run to its end by ticking `on`; the request
    // the backend saw.
    Tovra::Testing::RecordedRequest Call(Tovra::Engine::Engine& on)
    {
        std::size_t before = server.Requests().size();
        Task<TovraCheckout::CheckoutLink> task
            = TovraCheckout::CreateCheckoutLink("player-1", "p@example.com", "shop", {"gems", "0.99", 1, "", "Gems", ""}, "key-1");
        for (int frame = 0; frame < 2000 && !task.IsDone(); ++frame) {
            Tovra::Engine::HttpClientAccess::WaitForActivity(on.GetHttp(), 5);
            on.Tick();
        }
        EXPECT_TRUE(task.IsDone());
        EXPECT_FALSE(task.HasError()) << Tovra::Engine::DescribeError(task.Error());
        auto requests = server.Requests();
        if (requests.size() != before + 1) {
            ADD_FAILURE() << "the call sent " << requests.size() - before << " requests";
            return {};
        }
        return requests.back();
    }
};

TEST_F(SdkEngineState, TwoEnginesInOneThreadKeepTheirOwnHeadersAndRoots)
{
    engine().GetDevice().deviceModel = "Model A";
    auto first = Call(engine());
    EXPECT_EQ(first.path, "/test/sdk/server/checkout_links/generate_quick_pay_url");
    EXPECT_EQ(first.Header("x-tovra-orvel-device-model"), "Model A");

    {
        // A second engine (the current one while it lives) with other roots and other facts.
        Tovra::Testing::TempDir otherData;
        Tovra::Testing::TestEngineParts parts;
        Tovra::Engine::Settings settings;
        settings.Set("api.root_url_test", server.Url("/other"));
        settings.Set("api.root_url", server.Url("/other-live"));
        Tovra::Engine::Engine other(Tovra::Testing::MakeTestEngineOptions(otherData.Path(), parts, std::move(settings)));
        other.GetDevice().deviceModel = "Model B";
        auto second = Call(other);
        EXPECT_EQ(second.path, "/other/sdk/server/checkout_links/generate_quick_pay_url");
        EXPECT_EQ(second.Header("x-tovra-orvel-device-model"), "Model B");
        EXPECT_NE(second.Header("x-tovra-orvel-build-guid"), "<no x-tovra-orvel-build-guid header>");
    }

    // The first engine is current again and finds its own, as they were.
    auto third = Call(engine());
    EXPECT_EQ(third.path, first.path);
    EXPECT_EQ(third.Header("x-tovra-orvel-device-model"), "Model A");
    EXPECT_EQ(third.Header("x-tovra-orvel-build-guid"), first.Header("x-tovra-orvel-build-guid"));
}

} // namespace
