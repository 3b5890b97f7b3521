#include "Lumivue/PlayerToolbar.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayerWindowRect, SizeRulesOfAStoredRectangle)
{
    struct Case {
        RECT in;
        bool halfScreen;
        RECT out;
        bool changed;
    };
    const SIZE screen{1920, 1080};
    const Case cases[] = {
        // Below half the screen: half of it, at a quarter.
        {{100, 100, 500, 400}, true, {480, 270, 1440, 810}, true},
        {{100, 100, 1100, 700}, true, {100, 100, 1100, 700}, false},
        // Never below 16 pixels, in place.
        {{5, 5, 15, 15}, false, {5, 5, 21, 21}, true},
        // A rectangle never stored (all zero) gets a usable size.
        {{0, 0, 0, 0}, true, {480, 270, 1440, 810}, true},
        {{0, 0, 0, 0}, false, {0, 0, 16, 16}, true},
    };
    for (const Case& c : cases) {
        RECT rect = c.in;
        EXPECT_EQ(QvLumivue::ClampPlayerWindowRect(rect, c.halfScreen, screen), c.changed) << c.in.right;
        EXPECT_EQ(rect.left, c.out.left);
        EXPECT_EQ(rect.top, c.out.top);
        EXPECT_EQ(rect.right, c.out.right);
        EXPECT_EQ(rect.bottom, c.out.bottom);
    }
}

} // namespace
