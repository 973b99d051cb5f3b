/*
 * Checks how CScreenLayout maps points and rectangles between logical coordinates and physical
 * ones scaled by each screen's ratio. A physical screen rectangle keeps the logical corner and
 * multiplies only the size. Where physical rectangles overlap, the first and last lookups differ,
 * and ratioAt follows the first match. Conversions either use the ratio at one reference point for
 * the whole rectangle, or convert each corner on its own screen and take the extremes.
 */
#include "CScreenLayout.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

CScreenLayout::Screen screen(const QRect& geometry, double ratio)
{
    return CScreenLayout::Screen{geometry, ratio, nullptr};
}

// A 4K monitor at 150 % whose physical extent reaches into the plain monitor beside it.
CScreenLayout overlappingPhysicalLayout()
{
    // Screen 0 is physically 3840 x 2160 from the origin, so its physical extent covers x 0..3839
    // and overlaps screen 1 from x 2560 to 3839.
    return CScreenLayout({screen(QRect(0, 0, 2560, 1440), 1.5), screen(QRect(2560, 0, 1920, 1080), 1.0)}, 0);
}

RECT rect(LONG left, LONG top, LONG right, LONG bottom)
{
    return RECT{left, top, right, bottom};
}

} // namespace

TEST(CScreenLayout, physical_rectangle_keeps_the_corner_and_scales_the_size)
{
    const CScreenLayout layout({screen(QRect(-1280, 100, 1280, 720), 1.25)}, 0);
    EXPECT_EQ(layout.matchingRect(0, false), QRect(-1280, 100, 1280, 720));
    // Only the size is scaled, 1280 x 1.25 = 1600 and 720 x 1.25 = 900, while the corner stays at
    // (-1280, 100).
    EXPECT_EQ(layout.matchingRect(0, true), QRect(-1280, 100, 1600, 900));
}

TEST(CScreenLayout, overlapping_physical_rectangles_give_the_last_and_the_first_match)
{
    const CScreenLayout layout = overlappingPhysicalLayout();
    // Physically this point lies in both screens, but logically only in screen 1, because screen
    // 0's logical span ends at x 2559.
    const QPoint inBoth(3000, 500);
    EXPECT_EQ(layout.lastContaining(inBoth, true), 1);
    EXPECT_EQ(layout.firstContaining(inBoth, true), 0);
    EXPECT_EQ(layout.firstContaining(inBoth, false), 1);
    EXPECT_DOUBLE_EQ(layout.ratioAt(inBoth, true), 1.5);
    EXPECT_DOUBLE_EQ(layout.ratioAt(inBoth, false), 1.0);
}

TEST(CScreenLayout, edges_of_a_screen_belong_to_it)
{
    const CScreenLayout layout({screen(QRect(0, 0, 1920, 1080), 1.0)}, 0);
    EXPECT_EQ(layout.firstContaining(QPoint(0, 0), false), 0);
    EXPECT_EQ(layout.firstContaining(QPoint(1919, 1079), false), 0);
    EXPECT_EQ(layout.firstContaining(QPoint(1920, 1079), false), -1);
}

TEST(CScreenLayout, points_off_every_screen_take_the_primary_ratio)
{
    const CScreenLayout layout({screen(QRect(0, 0, 1920, 1080), 1.0), screen(QRect(1920, 0, 1920, 1080), 2.0)}, 1);
    // (-50, -50) is on no screen, so the ratio of primary index 1 is used; an empty layout with
    // primary -1 falls back to 1.0.
    EXPECT_DOUBLE_EQ(layout.ratioAt(QPoint(-50, -50), false), 2.0);
    const CScreenLayout empty({}, -1);
    EXPECT_DOUBLE_EQ(empty.ratioAt(QPoint(0, 0), true), 1.0);
}

TEST(CScreenLayout, logic_rectangle_divides_by_the_ratio_at_the_reference_point_truncating)
{
    const CScreenLayout layout = overlappingPhysicalLayout();
    const RECT window = rect(301, 151, 1201, 751);
    // The reference point picks screen 0 at 1.5: 301 / 1.5 = 200.67 becomes 200, 151 / 1.5 becomes
    // 100, and the 900 x 600 size becomes 600 x 400.
    EXPECT_EQ(layout.logicRect(window, QPoint(751, 451), true), QRect(200, 100, 600, 400));

    const RECT onSecond = rect(3000, 100, 3400, 400);
    // Physically (3200, 250) is inside both screens and the first, at 1.5, wins: 100 / 1.5 = 66.67
    // gives 66, and 400 / 1.5 = 266.67 gives width 266; logically it is on screen 1 at 1.0 and
    // nothing changes.
    EXPECT_EQ(layout.logicRect(onSecond, QPoint(3200, 250), true), QRect(2000, 66, 266, 200));
    EXPECT_EQ(layout.logicRect(onSecond, QPoint(3200, 250), false), QRect(3000, 100, 400, 300));
}

TEST(CScreenLayout, negative_coordinates_truncate_toward_zero)
{
    const CScreenLayout layout({screen(QRect(0, 0, 1920, 1080), 1.0), screen(QRect(-1921, 0, 1921, 1080), 1.5)}, 0);
    const RECT window = rect(-1001, 11, -1, 311);
    // -1001 / 1.5 = -667.33 truncates to -667, not to the floor of -668. The width comes from
    // dividing the 1000-pixel size (666), not from the converted right edge, which would give 0 -
    // (-667) = 667.
    EXPECT_EQ(layout.logicRect(window, QPoint(-501, 161), false), QRect(-667, 7, 666, 200));
}

TEST(CScreenLayout, straddling_window_converts_each_corner_with_its_own_screen)
{
    const CScreenLayout layout({screen(QRect(0, 0, 1920, 1080), 1.0), screen(QRect(1920, 0, 1280, 720), 2.0)}, 0);
    // Left corners stay on the plain screen, right corners are halved on the doubled one,
    // so the halved right edge becomes the left of the result.
    const RECT window = rect(1800, 100, 2200, 400);
    // Corners at x 1800 stay; (2200, 100) becomes (1100, 50) and (2200, 400) becomes (1100, 200).
    // The extremes give x 1100..1800 and y 50..400.
    EXPECT_EQ(layout.logicRectByCorners(window, false), QRect(1100, 50, 700, 350));
}

TEST(CScreenLayout, corner_conversion_takes_the_extremes_of_the_converted_corners)
{
    const CScreenLayout layout({screen(QRect(0, 0, 1000, 1000), 2.0), screen(QRect(0, 1000, 1000, 1000), 1.0)}, 0);
    // Top corners halved, bottom corners kept: the bottom row decides both width and lower edge.
    const RECT window = rect(100, 900, 500, 1100);
    // (100, 900) and (500, 900) become (50, 450) and (250, 450), while the bottom corners stay at
    // (100, 1100) and (500, 1100), so x spans 50..500 and y spans 450..1100.
    EXPECT_EQ(layout.logicRectByCorners(window, false), QRect(50, 450, 450, 650));
}
