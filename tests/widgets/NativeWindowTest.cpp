/*
 * Checks that the Win32-style window calls behave on Qt widgets as the library expects: outer
 * rectangles that match the frame geometry, failure on handles that name no window, z-order
 * placement by SetWindowPos read back through GetWindow, topmost grouping mirrored into Qt's
 * stay-on-top flag, showing, moving and sizing, and removal from the z-order on destruction. Each
 * test builds its own top-level widgets and reaches their native handles through winId.
 */
#include "NativeWindow.h"

#include <QWidget>
#include <QtTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

HWND handleOf(QWidget& widget)
{
    // winId gives the widget a native window if it has none yet, so the handle is usable before
    // the widget is shown.
    return reinterpret_cast<HWND>(widget.winId());
}

// The caller owns the widget, so dropping the pointer destroys the native window too; the z-order
// test at the end relies on this.
std::unique_ptr<QWidget> shownWindow(const QRect& geometry)
{
    auto window = std::make_unique<QWidget>();
    window->setGeometry(geometry);
    window->show();
    return window;
}

} // namespace

TEST(NativeWindow, reports_outer_rectangle_with_exclusive_right_and_bottom)
{
    const auto window = shownWindow(QRect(120, 80, 300, 200));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(handleOf(*window), &rect));
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(rect.left, frame.left());
    EXPECT_EQ(rect.top, frame.top());
    // Right and bottom are exclusive, so right - left equals the frame width exactly, with no
    // extra pixel.
    EXPECT_EQ(rect.right - rect.left, frame.width());
    EXPECT_EQ(rect.bottom - rect.top, frame.height());
}

TEST(NativeWindow, fails_for_handles_that_name_no_window)
{
    RECT rect{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(nullptr, &rect));
    // A handle that names no window fails too, and the rectangle stays as it was, as the next
    // check shows.
    EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(std::intptr_t{0x7fff0000}), &rect));
    EXPECT_EQ(rect.left, 1);
    EXPECT_FALSE(SetWindowPos(nullptr, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST(NativeWindow, places_a_window_directly_below_another_without_moving_it)
{
    const auto upper = shownWindow(QRect(10, 10, 200, 100));
    const auto middle = shownWindow(QRect(20, 20, 200, 100));
    const auto lower = shownWindow(QRect(30, 30, 200, 100));
    const QRect lowerBefore = lower->geometry();

    // Trace: middle goes below upper, lower below middle, then lower moves below upper, leaving
    // upper, lower, middle. The zero position and size must not move lower, as the last check
    // shows.
    ASSERT_TRUE(SetWindowPos(handleOf(*middle), handleOf(*upper), 0, 0, 0, 0, 0x13));
    ASSERT_TRUE(SetWindowPos(handleOf(*lower), handleOf(*middle), 0, 0, 0, 0, 0x13));
    ASSERT_TRUE(SetWindowPos(handleOf(*lower), handleOf(*upper), 0, 0, 0, 0, 0x13));

    EXPECT_EQ(GetWindow(handleOf(*upper), GW_HWNDNEXT), handleOf(*lower));
    EXPECT_EQ(GetWindow(handleOf(*lower), GW_HWNDNEXT), handleOf(*middle));
    EXPECT_EQ(GetWindow(handleOf(*lower), GW_HWNDPREV), handleOf(*upper));
    EXPECT_EQ(lower->geometry(), lowerBefore);
}

TEST(NativeWindow, topmost_windows_stay_above_others_and_a_window_below_one_joins_it)
{
    const auto normal = shownWindow(QRect(0, 0, 100, 100));
    const auto pinned = shownWindow(QRect(0, 0, 100, 100));
    const auto shadow = shownWindow(QRect(0, 0, 100, 100));

    // Normal is raised first and again at the end, yet it must stay below both pinned and shadow.
    // Shadow is placed below a topmost window, so it joins that group.
    SetWindowPos(handleOf(*normal), HWND_TOP, 0, 0, 0, 0, 0x13);
    SetWindowPos(handleOf(*pinned), HWND_TOPMOST, 0, 0, 0, 0, 0x43);
    SetWindowPos(handleOf(*shadow), handleOf(*pinned), 0, 0, 0, 0, 0x13);
    SetWindowPos(handleOf(*normal), HWND_TOP, 0, 0, 0, 0, 0x13);

    EXPECT_EQ(GetWindowLongPtr(handleOf(*pinned), GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);
    // Setting topmost natively is also reflected in Qt's window flags.
    EXPECT_TRUE(pinned->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(GetWindow(handleOf(*pinned), GW_HWNDNEXT), handleOf(*shadow));
    EXPECT_EQ(GetWindow(handleOf(*shadow), GW_HWNDNEXT), handleOf(*normal));

    // Clearing topmost drops the style bit and the Qt flag, and pinned now follows shadow in the
    // order.
    SetWindowPos(handleOf(*pinned), HWND_NOTOPMOST, 0, 0, 0, 0, 0x43);
    EXPECT_EQ(GetWindowLongPtr(handleOf(*pinned), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(pinned->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(GetWindow(handleOf(*shadow), GW_HWNDNEXT), handleOf(*pinned));
}

TEST(NativeWindow, show_flag_shows_a_hidden_window)
{
    QWidget window;
    window.setGeometry(50, 50, 120, 90);
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    // The handle exists but the widget was never shown.
    EXPECT_FALSE(IsWindowVisible(handle));
    // With the same flag value as the topmost call above, a hidden window is shown, and its
    // geometry stays unchanged, as checked below.
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, 0x43);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_EQ(window.geometry(), QRect(50, 50, 120, 90));
}

TEST(NativeWindow, moves_and_sizes_the_outer_rectangle_unless_told_not_to)
{
    const auto window = shownWindow(QRect(0, 0, 100, 100));
    // Right = 40 + 300 = 340 and bottom = 60 + 200 = 260, so position and size apply to the outer
    // rectangle.
    SetWindowPos(handleOf(*window), nullptr, 40, 60, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect{};
    GetWindowRect(handleOf(*window), &rect);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right, 340);
    EXPECT_EQ(rect.bottom, 260);
}

TEST(NativeWindow, destroyed_windows_leave_the_z_order)
{
    const auto upper = shownWindow(QRect(0, 0, 100, 100));
    auto lower = shownWindow(QRect(0, 0, 100, 100));
    const auto last = shownWindow(QRect(0, 0, 100, 100));
    SetWindowPos(handleOf(*lower), handleOf(*upper), 0, 0, 0, 0, 0x13);
    SetWindowPos(handleOf(*last), handleOf(*lower), 0, 0, 0, 0, 0x13);
    // Destroying the middle window closes the gap, so last follows upper.
    lower.reset();
    EXPECT_EQ(GetWindow(handleOf(*upper), GW_HWNDNEXT), handleOf(*last));
}
