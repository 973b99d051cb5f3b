// The native-window lookups of WidgetUtil on a screen with device pixel ratio 2, where the
// native rectangle (physical pixels) and the widget geometry (logical pixels) differ.
#include "WidgetUtil.h"
#include "NativeWindow.h"

#include "support/QtPrinters.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Read when the test main creates the application, which is after static initialisation.
const bool screenScaled = qputenv("QT_SCALE_FACTOR", "2");

HWND handleOf(QWidget& widget)
{
    return reinterpret_cast<HWND>(widget.winId());
}

} // namespace

TEST(WidgetUtilScaledScreen, native_rectangle_is_in_physical_pixels)
{
    ASSERT_TRUE(screenScaled);
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    QWidget window;
    window.setGeometry(100, 50, 150, 100);
    window.show();
    const QRect frame = window.frameGeometry();
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(handleOf(window), &rect));
    EXPECT_EQ(rect.left, 2 * frame.left());
    EXPECT_EQ(rect.top, 2 * frame.top());
    EXPECT_EQ(rect.right - rect.left, 2 * frame.width());
    EXPECT_EQ(rect.bottom - rect.top, 2 * frame.height());
}

TEST(WidgetUtilScaledScreen, logic_rectangle_divides_the_native_one_by_the_ratio)
{
    QWidget window;
    window.setGeometry(101, 51, 151, 99);
    window.show();
    const HWND handle = handleOf(window);
    for (const bool physical : {false, true}) {
        EXPECT_EQ(WidgetUtil::getWndLogicRect(handle, WidgetUtil::CalPosCenter, physical), window.frameGeometry());
        EXPECT_EQ(WidgetUtil::getWndLogicRect(handle, physical), window.frameGeometry());
        EXPECT_DOUBLE_EQ(WidgetUtil::getScreenDpr(handle, WidgetUtil::CalPosTopLeft, physical), 2.0);
    }
}

TEST(WidgetUtilScaledScreen, screen_rectangle_stays_logical_when_physical_matching_is_asked)
{
    QWidget window;
    window.setGeometry(10, 10, 50, 50);
    window.show();
    EXPECT_EQ(WidgetUtil::getWndScreenRect(handleOf(window), WidgetUtil::CalPosCenter, true),
              QGuiApplication::primaryScreen()->geometry());
}
