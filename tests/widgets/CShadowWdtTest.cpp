/*
 * Exercises CShadowWdt, a tool window placed around a frameless parent window and kept directly
 * below it in the Win32 z-order. Each test builds a native parent and waits for the shadow to
 * reach the expected rectangle. It then checks the geometry, the painted gray rings, the
 * visibility across maximise, hide and show, and the z-order after other windows or topmost
 * changes intrude. Geometry is polled because the shadow is placed through the event loop, while
 * the z-order is read directly from the window system with GetWindow.
 */
#include "CShadowWdt.h"
#include "NativeWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QInputMethodQueryEvent>
#include <QPointer>
#include <QTest>

#include <memory>

// gtest uses this overload to print rectangles readably in failed comparisons and in the failure
// message of surrounds.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

namespace {

const QRect kParentGeometry(100, 100, 400, 300);
const QRect kScreenRect(0, 0, 800, 600);
const QRgb kRingGray = qRgb(102, 102, 102);

HWND handleOf(QWidget& widget)
{
    // winId gives the widget a native window if it lacks one, so the result can be passed to the
    // Win32 z-order calls.
    return reinterpret_cast<HWND>(widget.winId());
}

std::unique_ptr<QWidget> framelessWindow(const QRect& geometry)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowFlags(Qt::FramelessWindowHint);
    window->setGeometry(geometry);
    return window;
}

::testing::AssertionResult surrounds(CShadowWdt& shadow, const QRect& expected)
{
    // Polls rather than checking once, because the shadow reaches its place only after the event
    // loop has run; on timeout the message reports where it actually was.
    if (QTest::qWaitFor([&] { return shadow.isVisible() && shadow.geometry() == expected; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "shadow " << (shadow.isVisible() ? "visible" : "hidden") << " at "
                                         << ::testing::PrintToString(shadow.geometry());
}

bool directlyBelow(QWidget& upper, QWidget& lower)
{
    // GW_HWNDNEXT yields the window just below in z-order, so this fails if any window sits
    // between the two.
    return GetWindow(handleOf(upper), GW_HWNDNEXT) == handleOf(lower);
}

// What the shadow paints, with its transparency.
QImage shadowPixels(CShadowWdt& shadow)
{
    return shadow.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

class ShadowAroundWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent = framelessWindow(kParentGeometry);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
        // Width 2; the shadow is parented to the window it surrounds and is deleted with it. Every
        // test starts only after the 2-pixel ring is in place on each side.
        shadow = new CShadowWdt(2, 0, parent.get());
        ASSERT_TRUE(surrounds(*shadow, kParentGeometry.adjusted(-2, -2, 2, 2)));
    }

    std::unique_ptr<QWidget> parent;
    CShadowWdt* shadow = nullptr; // owned by parent
};

} // namespace

TEST_F(ShadowAroundWindow, default_shadow_is_two_pixels_wide_and_directly_below)
{
    // 100 - 2 = 98 for the corner, 400 + 2 * 2 = 404 for the width and 300 + 4 = 304 for the
    // height.
    EXPECT_EQ(shadow->geometry(), QRect(98, 98, 404, 304));
    EXPECT_TRUE(shadow->isWindow());
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(shadow->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(directlyBelow(*parent, *shadow));
}

TEST_F(ShadowAroundWindow, rings_fade_outwards_in_gray)
{
    const QImage image = shadowPixels(*shadow);
    // Sampling the middle row of the left edge keeps the rounded or overlapping corners out of the
    // reading.
    const int y = image.height() / 2;
    const QColor outer = image.pixelColor(0, y);
    const QColor inner = image.pixelColor(1, y);
    const QColor underEdge = image.pixelColor(2, y);
    // An antialiased 1-pixel ring on a pixel boundary covers half of each pixel beside it:
    // ring 0 (alpha 100) on the window's edge, ring 1 (alpha 50) one pixel further out.
    EXPECT_NEAR(underEdge.alpha(), 100 / 2, 2);
    EXPECT_NEAR(outer.alpha(), 50 / 2, 2);
    EXPECT_GT(inner.alpha(), underEdge.alpha());
    EXPECT_EQ(inner.rgb(), kRingGray);
    EXPECT_EQ(image.pixelColor(image.width() / 2, y).alpha(), 0) << "the area under the window stays clear";
    EXPECT_EQ(image.pixelColor(image.width() - 1, y).alpha(), outer.alpha()) << "both sides alike";
}

TEST_F(ShadowAroundWindow, follows_moves_and_resizes)
{
    parent->move(160, 140);
    // Moving by (60, 40) shifts the shadow by the same amount; the resize then changes only its
    // size, to 250 + 4 by 120 + 4.
    ASSERT_TRUE(surrounds(*shadow, QRect(158, 138, 404, 304)));
    parent->resize(250, 120);
    ASSERT_TRUE(surrounds(*shadow, QRect(158, 138, 254, 124)));
    EXPECT_TRUE(directlyBelow(*parent, *shadow));
}

TEST_F(ShadowAroundWindow, hides_while_maximized_and_returns_on_restore)
{
    parent->showMaximized();
    // kScreenRect assumes an 800 x 600 test screen; waiting for it makes sure the maximise has
    // taken effect before the shadow is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return parent->geometry() == kScreenRect; }));
    EXPECT_FALSE(shadow->isVisible());
    parent->showNormal();
    ASSERT_TRUE(surrounds(*shadow, kParentGeometry.adjusted(-2, -2, 2, 2)));
    EXPECT_TRUE(directlyBelow(*parent, *shadow));
}

TEST_F(ShadowAroundWindow, hides_with_its_window_and_shows_with_it)
{
    parent->hide();
    EXPECT_FALSE(shadow->isVisible());
    parent->show();
    ASSERT_TRUE(surrounds(*shadow, kParentGeometry.adjusted(-2, -2, 2, 2)));
}

TEST_F(ShadowAroundWindow, input_method_queries_put_it_back_directly_below)
{
    const auto intruder = framelessWindow(QRect(300, 300, 50, 50));
    intruder->show();
    // Inserting the intruder after the parent puts it between the parent and the shadow, which the
    // assertion confirms before the query.
    SetWindowPos(handleOf(*intruder), handleOf(*parent), 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ASSERT_TRUE(directlyBelow(*parent, *intruder));

    QInputMethodQueryEvent query(Qt::ImEnabled);
    // An input method query sent to the parent is what restores the shadow's z-order here; no move
    // or resize takes place.
    QApplication::sendEvent(parent.get(), &query);
    EXPECT_TRUE(directlyBelow(*parent, *shadow));
}

TEST_F(ShadowAroundWindow, topmost_changes_keep_shadow_directly_below)
{
    shadow->setTopMost();
    // The topmost style lands on the parent window, and the shadow still sits right under it.
    EXPECT_EQ(GetWindowLongPtr(handleOf(*parent), GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);
    EXPECT_TRUE(directlyBelow(*parent, *shadow));
    EXPECT_EQ(shadow->geometry(), kParentGeometry.adjusted(-2, -2, 2, 2)) << "z-order changes move nothing";

    shadow->setNoTopMost();
    EXPECT_EQ(GetWindowLongPtr(handleOf(*parent), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(directlyBelow(*parent, *shadow));

    const auto anchor = framelessWindow(QRect(10, 10, 80, 80));
    anchor->show();
    SetWindowPos(handleOf(*anchor), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    // The anchor is raised first so the parent has a place to go; afterwards the order is anchor,
    // parent, shadow, and the parent keeps its geometry.
    shadow->setStackUnder(handleOf(*anchor));
    EXPECT_TRUE(directlyBelow(*anchor, *parent));
    EXPECT_TRUE(directlyBelow(*parent, *shadow));
    EXPECT_EQ(parent->geometry(), kParentGeometry);
}

TEST(CShadowWdt, wide_shadow_draws_at_most_five_rings_from_the_window_edge)
{
    const auto parent = framelessWindow(kParentGeometry);
    parent->show();
    auto* const shadow = new CShadowWdt(8, 0, parent.get());
    ASSERT_TRUE(surrounds(*shadow, kParentGeometry.adjusted(-8, -8, 8, 8)));
    const QImage image = shadowPixels(*shadow);
    const int y = image.height() / 2;
    // Rings lie on the lines at insets 8 down to 4; the last has alpha 0.
    for (int x = 0; x <= 3; ++x) {
        EXPECT_EQ(image.pixelColor(x, y).alpha(), 0) << "pixel " << x;
    }
    for (int x = 4; x < 7; ++x) {
        // From pixel 4 inwards each pixel is more opaque than the next one out, so the rings
        // strengthen towards the window edge.
        EXPECT_LT(image.pixelColor(x, y).alpha(), image.pixelColor(x + 1, y).alpha()) << "pixel " << x;
    }
}

TEST(CShadowWdt, window_shown_later_gets_its_shadow_all_the_same)
{
    const auto parent = framelessWindow(kParentGeometry);
    auto* const shadow = new CShadowWdt(3, 0, parent.get());
    // Right after construction nothing has been placed or shown.
    EXPECT_FALSE(shadow->isVisible());
    // The first pass of the event loop places it even though its window is not shown yet.
    ASSERT_TRUE(surrounds(*shadow, kParentGeometry.adjusted(-3, -3, 3, 3)));
    parent->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(directlyBelow(*parent, *shadow));
}

TEST(CShadowWdt, shadow_destroyed_before_the_event_loop_runs_leaves_nothing_behind)
{
    const auto parent = framelessWindow(kParentGeometry);
    parent->show();
    QPointer<CShadowWdt> shadow = new CShadowWdt(2, 0, parent.get());
    // qWait(0) then runs any events queued for the shadow after it is gone, and the move gives the
    // parent a geometry change with no shadow left to follow.
    delete shadow.data();
    QTest::qWait(0);
    parent->move(50, 50);
    EXPECT_TRUE(parent->findChildren<CShadowWdt*>().isEmpty());
}

TEST(CShadowWdt, shadow_without_parent_stays_hidden)
{
    // Default-constructed with no window to surround; none of the calls below shows it, even after
    // the event loop has run.
    CShadowWdt shadow;
    shadow.resetShadowPos();
    shadow.resetShadowZOrder();
    shadow.setTopMost();
    shadow.setNoTopMost();
    QTest::qWait(0);
    EXPECT_FALSE(shadow.isVisible());
}
