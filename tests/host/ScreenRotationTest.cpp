// Turning the desktop's phone only as far as the app allows.
#include "platform/ScreenRotation.h"

#include <tovra/engine/platform/Screen.h>

#include <gtest/gtest.h>

using Tovra::Engine::Screen;
using Tovra::Engine::ScreenOrientation;
using Tovra::Host::ScreenRotation;

namespace {

// An upright 1080x2400 phone. Locked means fixed portrait with both landscape directions off;
// otherwise it autorotates with both on.
Screen Phone(bool locked)
{
    Screen screen;
    screen.width = 1080;
    screen.height = 2400;
    screen.orientation = locked ? ScreenOrientation::Portrait : ScreenOrientation::AutoRotation;
    screen.autorotateToLandscapeLeft = screen.autorotateToLandscapeRight = !locked;
    return screen;
}

TEST(ScreenRotation, TurnsOnlyWhereTheAppAllowsAndUprightAgainOnceLocked)
{
    Screen locked = Phone(true);
    // A refused turn returns false and leaves the size alone.
    EXPECT_FALSE(ScreenRotation::Turn(locked));
    EXPECT_EQ(locked.width, 1080);

    Screen free = Phone(false);
    // A turn swaps the sides, so 1080x2400 becomes 2400x1080.
    ASSERT_TRUE(ScreenRotation::Turn(free));
    EXPECT_EQ(free.width, 2400);
    EXPECT_EQ(free.height, 1080);
    EXPECT_FALSE(ScreenRotation::KeepAllowed(free)) << "landscape is allowed";

    // The player switches the lock on while the phone lies on its side.
    free.orientation = ScreenOrientation::Portrait;
    free.autorotateToLandscapeLeft = free.autorotateToLandscapeRight = false;
    // The result tells whether the screen had to be changed: true here, where it is put upright
    // again, and false above, where landscape could stay.
    EXPECT_TRUE(ScreenRotation::KeepAllowed(free));
    EXPECT_EQ(free.width, 1080);
    EXPECT_EQ(free.height, 2400);

    Screen turned = Phone(false);
    // This leaves the screen at 2400x1080, so the next turn is the one back to upright.
    ScreenRotation::Turn(turned);
    ASSERT_TRUE(ScreenRotation::Turn(turned)) << "upright is always allowed";
    EXPECT_EQ(turned.width, 1080);
}

} // namespace
