// The example host: the store opened and closed by key, and what a purchase outcome grants.
#include "samples/store/StoreFixture.h"

#include "store/StoreExample.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/Keyboard.h>

#include <gtest/gtest.h>

using namespace Tovra::Engine;
using Tovra::Samples::StoreExample;

namespace {

class StoreExampleTest : public Tovra::Testing::StoreFixture {
protected:
    // The store is built first because the host is handed the object that carries the controller.
    // That reference is set before Step, so it is in place when the first frame runs the new
    // component.
    StoreExample& Host()
    {
        CreateStore();
        auto& host = engine().CreateGameObject("StoreExample").AddComponent<StoreExample>();
        host.storeScreenObject = &store->GetGameObject();
        Step();
        return host;
    }
    void Press(Key key)
    {
        engine().GetKeyboard().Press(key);
        Step();
    }
};

TEST_F(StoreExampleTest, SOpensAndClosesAndEscapeOnlyCloses)
{
    auto& host = Host();
    EXPECT_FALSE(host.IsStoreOpen()) << "closed after start-up";
    EXPECT_EQ(host.storeController.Get(), store);
    // Started after Host, so start-up messages stay out of the exact list compared at the end.
    LogCapture log;
    Press(Key::Escape);
    EXPECT_TRUE(log.Lines().empty()) << "Escape on a closed store does nothing";
    Press(Key::S);
    EXPECT_TRUE(host.IsStoreOpen());
    Press(Key::S);
    EXPECT_FALSE(host.IsStoreOpen());
    Press(Key::S);
    Press(Key::Escape);
    EXPECT_FALSE(host.IsStoreOpen());
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"[StoreExample] Store opened", "[StoreExample] Store closed", "[StoreExample] Store opened",
                                        "[StoreExample] Store closed"}));
}

TEST_F(StoreExampleTest, OutcomesGrantOnlyKnownItems)
{
    auto& host = Host();
    LogCapture log;
    host.ForcePurchaseItem("battle_pass");
    // An id the host does not know still gets the success effect but no grant line. The next call
    // passes false and leads to the two failure lines instead.
    store->OnPurchaseCompleted.Invoke("golden_sword", true);
    store->OnPurchaseCompleted.Invoke("barrel_of_potions", false);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "[StoreExample] Force purchasing: battle_pass",
                  "[StoreExample] Granted: Battle Pass",
                  "[StoreExample] Success effect for: battle_pass",
                  "[StoreExample] Unknown item purchased: golden_sword",
                  "[StoreExample] Success effect for: golden_sword",
                  "[StoreExample] Purchase failed: barrel_of_potions",
                  "[StoreExample] Purchase failed message for: barrel_of_potions",
              }));

    // The store outlives the host here, so its event can still be raised. A line tagged
    // [StoreExample] afterwards would mean that the destroyed host was still subscribed; lines
    // from other sources are ignored.
    engine().Destroy(host.GetGameObject());
    Step();
    LogCapture after;
    store->OnPurchaseCompleted.Invoke("battle_pass", true);
    for (const std::string& line : after.Lines()) EXPECT_EQ(line.find("[StoreExample]"), std::string::npos) << line;
}

} // namespace
