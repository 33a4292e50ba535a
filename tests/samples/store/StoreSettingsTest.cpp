// The store's settings popup: the lock kept across runs, the web-view switch for this run only,
// and the popup's show and delayed hide.
#include "samples/store/StoreFixture.h"

#include <tovra/engine/core/Log.h>
#include <tovra/engine/platform/DeviceInfo.h>
#include <tovra/engine/platform/Screen.h>
#include <tovra/engine/storage/KeyValueStore.h>

#include <gtest/gtest.h>

#include <optional>

using namespace Tovra::Engine;

namespace {

class StoreSettingsPopup : public Tovra::Testing::StoreFixture {};

TEST_F(StoreSettingsPopup, TheStoredLockDecidesTheScreenAtStartUp)
{
    struct Case {
        std::optional<int> stored;
        bool locked;
    };
    // An absent value and 1 both lock the screen, while 0 and 2 leave it free, so a nonzero value
    // such as 2 does not count as locked.
    for (Case c : {Case{std::nullopt, true}, Case{1, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(c.stored.value_or(-1));
        Restart(StoreSettings());
        // Storage survives Restart, so the value from the previous case has to be overwritten or
        // deleted before the store reads it at start-up.
        if (c.stored) engine().GetPreferences().SetInt("OrientationLocked", *c.stored);
        else engine().GetPreferences().DeleteKey("OrientationLocked");
        // Opened before the store is built, because the messages of interest are those of start-up
        // itself.
        LogCapture log;
        CreateStore();
        const Screen& screen = engine().GetScreen();
        EXPECT_EQ(screen.orientation, c.locked ? ScreenOrientation::Portrait : ScreenOrientation::AutoRotation);
        EXPECT_TRUE(screen.autorotateToPortrait);
        EXPECT_EQ(screen.autorotateToPortraitUpsideDown, !c.locked);
        EXPECT_EQ(screen.autorotateToLandscapeLeft, !c.locked);
        EXPECT_EQ(screen.autorotateToLandscapeRight, !c.locked);
        EXPECT_EQ(store->orientationLockToggle->Value(), c.locked);
        EXPECT_FALSE(store->safariWebViewToggle->Value());
        // Setting the toggles' first values writes nothing and says nothing.
        EXPECT_EQ(engine().GetPreferences().HasKey("OrientationLocked"), c.stored.has_value());
        if (c.stored) {
            // The fallback -1 is not among the stored values, so a missing key cannot pass for a
            // kept one.
            EXPECT_EQ(engine().GetPreferences().GetInt("OrientationLocked", -1), *c.stored) << "kept until the switch is used";
        }
        for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("changed to"), std::string::npos) << line;
        EXPECT_EQ(store->deviceIdLabel->Text(), engine().GetDevice().deviceUniqueIdentifier);
    }
}

TEST_F(StoreSettingsPopup, SwitchingTheLockOffIsSavedAndKeptAcrossARestart)
{
    CreateStore();
    LogCapture log;
    // The lock is on at this point, so one click turns it off. The Info lines are compared before
    // the web-view click adds its own.
    store->orientationLockToggle->DispatchClick();
    EXPECT_EQ(log.Lines(LogLevel::Info), std::vector<std::string>{"[StoreUI] Orientation lock changed to: Unlocked (All Orientations)"});
    EXPECT_EQ(engine().GetScreen().orientation, ScreenOrientation::AutoRotation);
    store->safariWebViewToggle->DispatchClick();
    EXPECT_TRUE(store->useSafariWebView);
    EXPECT_TRUE(log.Contains("[StoreUI] Safari WebView mode changed to: True"));

    // From here `store` points to the controller of the new engine, so the checks below see what
    // was read back from storage.
    RestartStore();
    EXPECT_EQ(engine().GetPreferences().GetInt("OrientationLocked", -1), 0);
    EXPECT_FALSE(store->orientationLockToggle->Value());
    EXPECT_FALSE(store->useSafariWebView) << "the web-view switch is for one run only";
}

TEST_F(StoreSettingsPopup, ThePopupHidesAfterADelayUnlessShownAgain)
{
    CreateStore();
    auto& popup = *store->settingsPopup;
    EXPECT_EQ(popup.GetStyleAs<Visibility>(StyleProperty::Visibility), Visibility::Hidden);
    store->settingsButton->DispatchClick();
    EXPECT_TRUE(popup.HasClass("visible"));
    EXPECT_EQ(popup.GetStyleAs<Display>(StyleProperty::Display), Display::Flex);
    EXPECT_EQ(popup.GetStyleAs<Visibility>(StyleProperty::Visibility), Visibility::Visible);

    store->settingsPopupCloseButton->DispatchClick();
    // The class goes at once, while Display and Visibility change after the delay.
    EXPECT_FALSE(popup.HasClass("visible"));
    // The close at time 0 schedules a hide for 0.3 s. Reopening at 0.2 s and stepping on to 0.4 s
    // passes that moment; the popup still being displayed shows that the earlier hide no longer
    // applies.
    Step(1, 0.2);
    store->settingsButton->DispatchClick(); // within the 0.3 s
    Step(1, 0.2);
    EXPECT_EQ(popup.GetStyleAs<Display>(StyleProperty::Display), Display::Flex);
    EXPECT_EQ(popup.GetStyleAs<Visibility>(StyleProperty::Visibility), Visibility::Visible);

    store->settingsPopupCloseButton->DispatchClick();
    // 0.29 s after the close is still inside the delay; the next 0.02 s brings it to 0.31 s, past
    // 0.3, and the popup goes.
    Step(1, 0.29);
    EXPECT_EQ(popup.GetStyleAs<Display>(StyleProperty::Display), Display::Flex);
    Step(1, 0.02);
    EXPECT_EQ(popup.GetStyleAs<Display>(StyleProperty::Display), Display::None);
    EXPECT_EQ(popup.GetStyleAs<Visibility>(StyleProperty::Visibility), Visibility::Hidden);
}

} // namespace
