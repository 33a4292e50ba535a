// The standalone tab switcher on the main screen's layout.
#include "support/EngineFixture.h"

#include "shell/ScreenFiles.h"
#include "shell/TabController.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/scene/GameObject.h>
#include <tovra/engine/ui/ScreenDocument.h>

#include <gtest/gtest.h>

using namespace Tovra::Engine;
using Tovra::Samples::TabController;

namespace {

// Needs no sign-in, so it builds on the plain engine fixture. Each test gets its own layout from
// Screen and decides for itself whether the binding timer runs out.
class TabControllerTest : public Tovra::Testing::EngineFixture {
protected:
    TabController& Screen(const char* drop = nullptr)
    {
        auto& object = engine().CreateGameObject("MainScreen");
        auto& document = object.AddComponent<ScreenDocument>();
        document.Load(Tovra::Samples::ScreenFiles::MainLayout().string());
        if (drop) document.Root()->Q(drop)->RemoveFromHierarchy();
        auto& tabs = object.AddComponent<TabController>();
        Step(); // Start: the 0.1 s wait begins
        return tabs;
    }
};

TEST_F(TabControllerTest, BindsAfterATenthOfASecondOnTheStoreTab)
{
    auto& tabs = Screen();
    // Captured after Start, so the exact list at the end holds just what the binding writes.
    LogCapture log;
    // 0.05 s is short of the wait, and 0.05 + 0.06 = 0.11 s is past it.
    Step(1, 0.05);
    EXPECT_FALSE(tabs.initialized);
    Step(1, 0.06);
    ASSERT_TRUE(tabs.initialized);
    EXPECT_TRUE(tabs.storeTabButton->HasClass("tab-selected"));
    EXPECT_EQ(tabs.storeTabContent->GetStyleAs<Display>(StyleProperty::Display), Display::Flex);
    // The card is already visible in the frame that binds; it has no delay of its own.
    EXPECT_TRUE(tabs.helpDescriptionDialog->HasClass("visible"));
    EXPECT_EQ(tabs.helpDescriptionText->Text(), tabs.tabDescriptions.at("store"));
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "[TabController] Store tab selected and activated",
                  "[TabController] After switching - User Tab Display: none, Store Tab Display: flex, Webshop "
                  "Tab Display: none",
              }));
}

TEST_F(TabControllerTest, OnePressSelectsTwiceAndCapitalsWork)
{
    auto& tabs = Screen();
    Step(1, 0.11);
    LogCapture log;
    tabs.webshopTabButton->DispatchClick();
    auto lines = log.Lines();
    // One press reaches the selection twice, though the click itself is logged once. The second
    // pass selects the same tab again, so the visible result does not change and the log counts
    // are what pin this down.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[TabController] Webshop tab selected and activated"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[TabController] Webshop tab button clicked via clicked event"), 1);
    tabs.SelectTab("USER");
    EXPECT_TRUE(tabs.userTabButton->HasClass("tab-selected"));
    EXPECT_EQ(tabs.helpDescriptionText->Text(), tabs.tabDescriptions.at("user"));

    tabs.helpDescriptionCloseButton->DispatchClick();
    EXPECT_FALSE(tabs.helpDescriptionDialog->HasClass("visible"));
    // Closing is not remembered here: the next selection brings the card back.
    tabs.SelectTab("store");
    EXPECT_TRUE(tabs.helpDescriptionDialog->HasClass("visible"));
}

TEST_F(TabControllerTest, OneMissingElementBindsNothingAndEverySelectTriesAgain)
{
    LogCapture log;
    // The missing element is a help text, not a tab, and still stops the whole binding.
    auto& tabs = Screen("help-description-text");
    Step(1, 0.11);
    EXPECT_FALSE(tabs.initialized);
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"[TabController] Failed to find required UI elements"});
    LogCapture later;
    tabs.SelectTab("user");
    EXPECT_EQ(later.Lines(),
              (std::vector<std::string>{"[TabController] Not initialized yet, trying to initialize now",
                                        "[TabController] Failed to find required UI elements",
                                        "[TabController] Failed to initialize on demand"}));
    // The pointer may be null after a failed binding, so it is tested before use.
    EXPECT_FALSE(tabs.userTabButton && tabs.userTabButton->HasClass("tab-selected"));
}

TEST_F(TabControllerTest, ASelectBeforeTheTimerBindsAtOnce)
{
    auto& tabs = Screen();
    // SelectTab binds by itself without the 0.1 s wait, and the requested tab wins over the store
    // default.
    tabs.SelectTab("webshop");
    EXPECT_TRUE(tabs.initialized);
    EXPECT_TRUE(tabs.webshopTabButton->HasClass("tab-selected"));
    EXPECT_FALSE(tabs.storeTabButton->HasClass("tab-selected"));
}

} // namespace
