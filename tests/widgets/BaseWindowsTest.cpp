/*
 * Checks the shared window behaviour of CBaseDlg, CBaseMainWindow and CBaseWdt: dragging,
 * double-click maximise, edge resizing, cursor shapes and qt_metacast. The typed fixture shows
 * each window frameless at kNormalGeometry and waits until it is exposed, so every typed test runs
 * once per class. Mouse input is built as QMouseEvents from global points and sent straight to the
 * window, so no real cursor is needed. The geometry checks assume an 800 x 600 screen.
 */
#include "CBaseDlg.h"
#include "CBaseMainWindow.h"
#include "CBaseWdt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QTest>

#include <cstring>
#include <memory>

// gtest picks this overload up to print QRect values in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

namespace {

const QRect kNormalGeometry(150, 100, 300, 200);
const QRect kScreenRect(0, 0, 800, 600);

void sendMouse(QWidget& window, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // Each event carries both the local and the global position, so handlers that read either one
    // see the same point.
    const QPoint local = window.mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

// The event sequence of a real double click: press, release, double click, release.
void doubleClick(QWidget& window, const QPoint& global)
{
    // The button is still held after the double-click event, so the caller decides whether to move
    // or release next.
    sendMouse(window, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
    sendMouse(window, QEvent::MouseButtonDblClick, global, Qt::LeftButton, Qt::LeftButton);
}

// One press, one move by delta with the button held, then a release at the end point.
void drag(QWidget& window, const QPoint& local, const QPoint& delta)
{
    const QPoint start = window.mapToGlobal(local);
    sendMouse(window, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseMove, start + delta, Qt::NoButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, start + delta, Qt::LeftButton, Qt::NoButton);
}

::testing::AssertionResult reachesGeometry(QWidget& window, const QRect& expected)
{
    // Window-manager geometry changes can arrive later, so this polls until QTest::qWaitFor times
    // out.
    if (QTest::qWaitFor([&] { return window.geometry() == expected; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "geometry stays " << ::testing::PrintToString(window.geometry());
}

template <typename Window>
class BaseWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<Window>();
        // Without a frame, geometry() is the whole window, so the expected rectangles need no
        // frame margins.
        window->setWindowFlags(Qt::FramelessWindowHint);
        window->setGeometry(kNormalGeometry);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<Window> window;
};

using BaseWindowTypes = ::testing::Types<CBaseDlg, CBaseMainWindow, CBaseWdt>;
TYPED_TEST_SUITE(BaseWindow, BaseWindowTypes);

} // namespace

// Resizing is off by default, so even a press two pixels from the bottom-right corner only moves
// the window: the two drags add up to (-10, 60).
TYPED_TEST(BaseWindow, defaults_drag_by_any_point_but_never_resize)
{
    TypeParam& window = *this->window;
    EXPECT_TRUE(window.isWindow());
    drag(window, QPoint(150, 190), QPoint(-40, 30));
    EXPECT_EQ(window.geometry(), kNormalGeometry.translated(-40, 30));
    drag(window, QPoint(298, 198), QPoint(30, 30));
    EXPECT_EQ(window.geometry(), kNormalGeometry.translated(-10, 60));
}

TYPED_TEST(BaseWindow, double_click_maximizes_and_drag_that_follows_restores)
{
    TypeParam& window = *this->window;
    // Mapped before maximising, so the click and later moves use the same global point, (300,
    // 110).
    const QPoint click = window.mapToGlobal(QPoint(150, 10));
    doubleClick(window, click);
    EXPECT_TRUE(window.isMaximized());
    ASSERT_TRUE(reachesGeometry(window, kScreenRect));

    // Qt hands the double click on as a press, so the button still held drags the window out.
    const QPoint to = click + QPoint(40, 20);
    sendMouse(window, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.geometry().size(), kNormalGeometry.size());
    // The restored window keeps the cursor at the same fraction of its width and height. With to =
    // (340, 130) this gives (340 - 127, 130 - 43) = (213, 87).
    EXPECT_EQ(window.geometry().topLeft(), to - QPoint(to.x() * 300 / 800, to.y() * 200 / 600));
}

TYPED_TEST(BaseWindow, resizable_window_follows_edge_drags_and_cursor)
{
    TypeParam& window = *this->window;
    window.setResizable(true);
    window.setMouseTracking(true);
    window.setBorder(5);
    // With a 5-pixel border, x 297 of a 300-wide window is on the right edge, so dragging by 25
    // widens it to 325.
    drag(window, QPoint(297, 100), QPoint(25, 0));
    EXPECT_EQ(window.geometry(), QRect(150, 100, 325, 200));

    // x 2 lies inside the left border, so hovering there shows the horizontal resize cursor until
    // the pointer leaves.
    const QPoint edge = window.mapToGlobal(QPoint(2, 100));
    sendMouse(window, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TYPED_TEST(BaseWindow, window_state_change_restores_the_arrow)
{
    TypeParam& window = *this->window;
    window.setCursor(Qt::SizeVerCursor);
    // Any window-state change resets the cursor, whatever shape was set before.
    window.showMaximized();
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TYPED_TEST(BaseWindow, meta_cast_answers_own_name_and_ability)
{
    TypeParam& window = *this->window;
    const char* const name = window.metaObject()->className();
    EXPECT_STREQ(name, TypeParam::staticMetaObject.className());
    // Each name must give back the address of the matching base part of the same object.
    EXPECT_EQ(window.qt_metacast(name), static_cast<void*>(&window));
    CBaseWindowAbility* const ability = &window;
    EXPECT_EQ(window.qt_metacast("CBaseWindowAbility"), static_cast<void*>(ability));
    EXPECT_EQ(window.qt_metacast("QWidget"), static_cast<void*>(static_cast<QWidget*>(&window)));
    EXPECT_EQ(window.qt_metacast("QObject"), static_cast<void*>(static_cast<QObject*>(&window)));
}

TEST(BaseWindows, class_names_are_their_own)
{
    EXPECT_STREQ(CBaseDlg::staticMetaObject.className(), "CBaseDlg");
    EXPECT_STREQ(CBaseDlg::staticMetaObject.superClass()->className(), "QDialog");
    EXPECT_STREQ(CBaseMainWindow::staticMetaObject.className(), "CBaseMainWindow");
    EXPECT_STREQ(CBaseMainWindow::staticMetaObject.superClass()->className(), "QMainWindow");
    EXPECT_STREQ(CBaseWdt::staticMetaObject.className(), "CBaseWdt");
    EXPECT_STREQ(CBaseWdt::staticMetaObject.superClass()->className(), "QWidget");
}

TEST(BaseWindows, main_window_ability_part_is_not_the_object_start)
{
    CBaseMainWindow window;
    void* const ability = window.qt_metacast("CBaseWindowAbility");
    // CBaseWindowAbility sits at a non-zero offset in CBaseMainWindow, so qt_metacast has to
    // adjust the pointer rather than return the object's address.
    EXPECT_NE(ability, static_cast<void*>(&window));
    EXPECT_EQ(ability, static_cast<void*>(static_cast<CBaseWindowAbility*>(&window)));
}

TEST(BaseWindows, dialog_resize_still_reaches_the_dialog)
{
    CBaseDlg dialog;
    dialog.setSizeGripEnabled(true);
    dialog.setGeometry(kNormalGeometry);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // QRect::bottomRight is inclusive, so a 420 x 330 dialog puts the grip's corner at (419, 329).
    dialog.resize(420, 330);
    const QSizeGrip* const grip = dialog.findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    // The dialog keeps its size grip in the bottom-right corner on every resize.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grip->geometry().bottomRight() == QPoint(419, 329); }));
}
