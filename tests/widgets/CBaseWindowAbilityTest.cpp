/*
 * Checks the frameless-window behaviour CBaseWindowAbility gives a widget. A left drag moves the
 * window, and a drag in the edge band of a resizable window resizes it within its size bounds;
 * hovering in that band shows edge cursors, a double click toggles maximised, and shakeWindow
 * jitters the window and returns it to its place. AbilityHost hands each mouse, enter, leave,
 * resize and change event to the matching ability handler before QWidget's own handling, and the
 * helpers send QMouseEvents straight to it from a global point, mapped to local at the window's
 * current place. The expectations assume an 800 x 600 screen and a window normally at (200, 150),
 * 400 x 300. The rubber band's painting is checked last.
 */
#include "CBaseRubberBand.h"
#include "CBaseWindowAbility.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <set>

// Readable failure messages for geometry.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << " x " << s.height();
}

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

// The normal place lies wholly inside kScreenRect, the 800 x 600 screen that the maximised and
// full-screen tests expect the window to fill.
const QRect kNormalGeometry(200, 150, 400, 300);
const QRect kScreenRect(0, 0, 800, 600);
// The shake tests wait at least this long before accepting the window back at its start, so
// passing through the start mid-shake does not end the wait early.
constexpr int kShakeMs = 600;

// A bare widget that hands its events to the ability first, as the base windows do.
class AbilityHost : public QWidget, public CBaseWindowAbility
{
public:
    // The host is its own ability's window; the frameless flag drops the system frame, so moving
    // and resizing come from the ability.
    AbilityHost()
        : CBaseWindowAbility(this)
    {
        setWindowFlags(Qt::FramelessWindowHint);
    }

protected:
    // Every override hands the event to the ability's handler before QWidget's default handling,
    // in the same order for each kind of event.
    void mousePressEvent(QMouseEvent* e) override
    {
        handleMousePressEvent(e);
        QWidget::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        handleMouseReleaseEvent(e);
        QWidget::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        handleMouseDoubleClickEvent(e);
        QWidget::mouseDoubleClickEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        handleMouseMoveEvent(e);
        QWidget::mouseMoveEvent(e);
    }
    void enterEvent(QEvent* e) override
    {
        handleEnterEvent(e);
        QWidget::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        handleLeaveEvent(e);
        QWidget::leaveEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        handleResizeEvent(e);
        QWidget::resizeEvent(e);
    }
    void changeEvent(QEvent* e) override
    {
        handleChangeEvent(e);
        QWidget::changeEvent(e);
    }
};

// An ability serving no window; its handlers are opened up to feed it events directly.
class DetachedAbility : public CBaseWindowAbility
{
public:
    // With a null window, the last test expects every handler and shakeWindow to do nothing.
    DetachedAbility()
        : CBaseWindowAbility(nullptr)
    {
    }
    using CBaseWindowAbility::handleChangeEvent;
    using CBaseWindowAbility::handleLeaveEvent;
    using CBaseWindowAbility::handleMouseDoubleClickEvent;
    using CBaseWindowAbility::handleMouseMoveEvent;
    using CBaseWindowAbility::handleMousePressEvent;
    using CBaseWindowAbility::handleMouseReleaseEvent;
    using CBaseWindowAbility::handleResizeEvent;
};

// The user's cursor in screen coordinates; each event is delivered at the window's current place.
void sendMouse(QWidget& window, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // Mapping at send time follows the window's current place, so after a move the same global
    // point arrives at a different local point.
    const QPoint local = window.mapFromGlobal(global);
    // button is the one that changed, and buttons is the state after the event.
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

void press(QWidget& window, const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(window, QEvent::MouseButtonPress, global, button, button);
}

void dragTo(QWidget& window, const QPoint& global)
{
    // A move with the left button held, which is one drag step.
    sendMouse(window, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
}

void hover(QWidget& window, const QPoint& local)
{
    // A move with no button held, as mouse tracking sends for hover.
    sendMouse(window, QEvent::MouseMove, window.mapToGlobal(local), Qt::NoButton, Qt::NoButton);
}

void release(QWidget& window, const QPoint& global, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(window, QEvent::MouseButtonRelease, global, button, Qt::NoButton);
}

// The same order in which Qt delivers a real double click.
void doubleClick(QWidget& window, const QPoint& global, Qt::MouseButton button)
{
    press(window, global, button);
    release(window, global, button);
    sendMouse(window, QEvent::MouseButtonDblClick, global, button, button);
    release(window, global, button);
}

// Press at a point of the window, drag through the halfway point to press + delta, release.
void drag(QWidget& window, const QPoint& local, const QPoint& delta)
{
    // The halfway step splits the drag into two moves; for example, a delta of (-40, 0) passes
    // through (-20, 0) and then (-40, 0), so the window is driven by several move events rather
    // than one jump.
    const QPoint start = window.mapToGlobal(local);
    press(window, start);
    dragTo(window, start + delta / 2);
    dragTo(window, start + delta);
    release(window, start + delta);
}

std::unique_ptr<AbilityHost> shownHost()
{
    auto host = std::make_unique<AbilityHost>();
    host->setGeometry(kNormalGeometry);
    host->show();
    // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    return host;
}

// Window-state changes reach the geometry through the platform, a little later.
::testing::AssertionResult reachesGeometry(QWidget& window, const QRect& expected)
{
    // qWaitFor runs the event loop until the geometry matches or its default timeout passes; the
    // failure message names the geometry actually reached.
    if (QTest::qWaitFor([&] { return window.geometry() == expected; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "geometry stays " << ::testing::PrintToString(window.geometry());
}

CBaseRubberBand* rubberBandOf(QWidget& window)
{
    // Returns null while the window has no rubber-band child, which is how the move test checks
    // that none was made.
    return window.findChild<CBaseRubberBand*>();
}

} // namespace

TEST(CBaseWindowAbility, small_press_and_release_changes_nothing)
{
    const auto host = shownHost();
    host->setResizable(true);
    // A Manhattan length equal to the drag distance is not a drag yet.
    const int distance = QApplication::startDragDistance();
    drag(*host, QPoint(200, 150), QPoint(distance - 3, 3));
    // This press lands in the right edge band of the resizable window and travels d/2 + d/2, at
    // most d, so no resize starts either.
    drag(*host, QPoint(398, 150), QPoint(distance / 2, -distance / 2));
    EXPECT_EQ(host->geometry(), kNormalGeometry);
}

TEST(CBaseWindowAbility, drag_anywhere_moves_window_by_the_cursor_travel)
{
    const auto host = shownHost();
    // A press near the bottom-right corner of a non-resizable window moves it by the full (-70,
    // 45) and keeps its size.
    drag(*host, QPoint(390, 290), QPoint(-70, 45));
    EXPECT_EQ(host->geometry(), kNormalGeometry.translated(-70, 45));
    EXPECT_EQ(host->size(), kNormalGeometry.size());
}

// The window follows the 40 px step; the return to 2 px, within the drag distance, is expected to
// leave it at +40 rather than bring it back.
TEST(CBaseWindowAbility, drag_back_within_drag_distance_leaves_window_at_last_far_position)
{
    const auto host = shownHost();
    const QPoint start = host->mapToGlobal(QPoint(100, 100));
    press(*host, start);
    dragTo(*host, start + QPoint(40, 0));
    dragTo(*host, start + QPoint(2, 0));
    release(*host, start + QPoint(2, 0));
    EXPECT_EQ(host->geometry(), kNormalGeometry.translated(40, 0));
}

TEST(CBaseWindowAbility, unmovable_window_does_not_follow_a_drag)
{
    const auto host = shownHost();
    host->setMovable(false);
    EXPECT_FALSE(host->isMovable());
    drag(*host, QPoint(200, 150), QPoint(50, 50));
    EXPECT_EQ(host->geometry(), kNormalGeometry);
}

// Right-button drags never move the window. In the second half, a right release in the middle of a
// left press must not end the left drag, so the later left-held move still carries the window 30
// down.
TEST(CBaseWindowAbility, other_buttons_neither_move_nor_end_a_drag)
{
    const auto host = shownHost();
    const QPoint start = host->mapToGlobal(QPoint(100, 100));
    press(*host, start, Qt::RightButton);
    sendMouse(*host, QEvent::MouseMove, start + QPoint(50, 0), Qt::NoButton, Qt::RightButton);
    release(*host, start + QPoint(50, 0), Qt::RightButton);
    EXPECT_EQ(host->geometry(), kNormalGeometry);

    press(*host, start);
    release(*host, start, Qt::RightButton);
    dragTo(*host, start + QPoint(0, 30));
    release(*host, start + QPoint(0, 30));
    EXPECT_EQ(host->geometry(), kNormalGeometry.translated(0, 30));
}

struct MovableHeightCase {
    int movableHeight;
    int pressY;
    bool moves;
};

class MovableHeight : public ::testing::TestWithParam<MovableHeightCase>
{
};

TEST_P(MovableHeight, limits_where_a_move_may_start)
{
    const MovableHeightCase c = GetParam();
    const auto host = shownHost();
    host->setMovableHeight(c.movableHeight);
    drag(*host, QPoint(200, c.pressY), QPoint(25, 25));
    EXPECT_EQ(host->geometry(), c.moves ? kNormalGeometry.translated(25, 25) : kNormalGeometry);
}

// With height 30, a press at y 30 may move the window and one at y 31 may not, so the last row
// counts; height 0 allows only row 0, -2 allows no row, and -1 allows a press at y 299, the
// window's bottom row.
INSTANTIATE_TEST_SUITE_P(CBaseWindowAbility, MovableHeight,
                         ::testing::Values(MovableHeightCase{30, 30, true}, MovableHeightCase{30, 31, false},
                                           MovableHeightCase{0, 0, true}, MovableHeightCase{0, 1, false},
                                           MovableHeightCase{-2, 0, false}, MovableHeightCase{-1, 299, true}));

struct ResizeCase {
    const char* name;
    QPoint pressAt;
    QPoint delta;
    QRect expected;
};

class ResizeDrag : public ::testing::TestWithParam<ResizeCase>
{
};

// Window at (200, 150) 400 x 300, bounded to 200 x 150 ... 600 x 450, border 8.
TEST_P(ResizeDrag, moves_flagged_edges_within_size_bounds)
{
    const ResizeCase c = GetParam();
    const auto host = shownHost();
    host->setMinimumSize(200, 150);
    host->setMaximumSize(600, 450);
    host->setResizable(true);
    drag(*host, c.pressAt, c.delta);
    EXPECT_EQ(host->geometry(), c.expected) << c.name;
}

// right: x 398 is in the 8 px band, so moving 50 right gives width 450 and the 20 down is ignored.
// right_edge_line presses at x 400, one past the last column, and still resizes.
// top_left_to_minimum: +300 each way would leave 100 x 0, so the size clamps at 200 x 150 and the
// left and top stop at 400 and 300, keeping the far corner at (600, 450). left_to_maximum: -400
// would give a width of 800, so the width clamps at 600 with the left edge at 0.
INSTANTIATE_TEST_SUITE_P(
    CBaseWindowAbility, ResizeDrag,
    ::testing::Values(ResizeCase{"right", {398, 150}, {50, 20}, {200, 150, 450, 300}},
                      ResizeCase{"left", {2, 150}, {-30, 5}, {170, 150, 430, 300}},
                      ResizeCase{"top", {200, 3}, {7, -40}, {200, 110, 400, 340}},
                      ResizeCase{"bottom", {200, 297}, {0, 25}, {200, 150, 400, 325}},
                      ResizeCase{"right_edge_line", {400, 150}, {-40, 0}, {200, 150, 360, 300}},
                      ResizeCase{"top_right", {398, 2}, {20, -20}, {200, 130, 420, 320}},
                      ResizeCase{"bottom_left", {2, 298}, {-20, 20}, {180, 150, 420, 320}},
                      ResizeCase{"top_left_to_minimum", {2, 2}, {300, 300}, {400, 300, 200, 150}},
                      ResizeCase{"bottom_right_to_maximum", {398, 298}, {500, 500}, {200, 150, 600, 450}},
                      ResizeCase{"left_to_maximum", {0, 150}, {-400, 0}, {0, 150, 600, 300}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

// Without setResizable, a press in the right edge band starts a move instead.
TEST(CBaseWindowAbility, edge_press_moves_window_when_not_resizable)
{
    const auto host = shownHost();
    drag(*host, QPoint(398, 150), QPoint(30, 0));
    EXPECT_EQ(host->geometry(), kNormalGeometry.translated(30, 0));
}

TEST(CBaseWindowAbility, narrow_window_resizes_both_opposite_edges_from_one_press)
{
    const auto host = shownHost();
    host->setResizable(true);
    host->setBorder(250);
    // Inside a border wider than half the window a press flags all four edges; each follows
    // its own rule from the pressed geometry, so the window moves at its size.
    drag(*host, QPoint(200, 150), QPoint(20, 10));
    EXPECT_EQ(host->geometry(), QRect(220, 160, 400, 300));
}

TEST(CBaseWindowAbility, drag_on_maximized_window_restores_normal_size_under_cursor)
{
    const auto host = shownHost();
    host->setResizable(true);
    host->showMaximized();
    ASSERT_TRUE(reachesGeometry(*host, kScreenRect));

    // A press on the right edge band of a maximised window starts a move, not a resize.
    press(*host, QPoint(798, 300));
    dragTo(*host, QPoint(768, 320));
    EXPECT_FALSE(host->isMaximized());
    // The cursor keeps its proportional place: 768 * 400 / 800 and 320 * 300 / 600 into the window.
    EXPECT_EQ(host->geometry(), QRect(384, 160, 400, 300));
    // After the restore, the window tracks the cursor one to one: moving from (768, 320) to (700,
    // 400) is (-68, 80), taking the window from (384, 160) to (316, 240).
    dragTo(*host, QPoint(700, 400));
    release(*host, QPoint(700, 400));
    EXPECT_EQ(host->geometry(), QRect(316, 240, 400, 300));
}

// The band is a top-level preview at the window's global place. Moving +60, +40 from the
// bottom-right corner shows 460 x 340 while the window stays at 400 x 300, and moving back shows
// 380 x 310. Only the release applies the band's last rectangle to the window and hides the band;
// the QPointer then waits for the band object to go away.
TEST(CBaseWindowAbility, rubber_band_stands_in_for_window_during_resize)
{
    const auto host = shownHost();
    host->setResizable(true);
    host->setUseRubberBand(true);
    const QPoint start = host->mapToGlobal(QPoint(398, 298));
    press(*host, start);
    dragTo(*host, start + QPoint(60, 40));

    QPointer<CBaseRubberBand> band = rubberBandOf(*host);
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->isVisible());
    EXPECT_TRUE(band->isWindow());
    EXPECT_EQ(band->geometry(), QRect(200, 150, 460, 340));
    EXPECT_EQ(host->geometry(), kNormalGeometry);

    dragTo(*host, start + QPoint(-20, 10));
    EXPECT_EQ(band->geometry(), QRect(200, 150, 380, 310));
    release(*host, start + QPoint(-20, 10));
    EXPECT_EQ(host->geometry(), QRect(200, 150, 380, 310));
    EXPECT_FALSE(band->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return band.isNull(); }));
}

// A press in the middle starts a move, which changes the window directly and creates no band.
TEST(CBaseWindowAbility, rubber_band_is_not_used_for_moves)
{
    const auto host = shownHost();
    host->setResizable(true);
    host->setUseRubberBand(true);
    const QPoint start = host->mapToGlobal(QPoint(200, 150));
    press(*host, start);
    dragTo(*host, start + QPoint(-50, 30));
    EXPECT_EQ(rubberBandOf(*host), nullptr);
    EXPECT_EQ(host->geometry(), kNormalGeometry.translated(-50, 30));
    release(*host, start + QPoint(-50, 30));
}

struct CursorCase {
    QPoint at;
    Qt::CursorShape shape;
};

class HoverCursor : public ::testing::TestWithParam<CursorCase>
{
};

TEST_P(HoverCursor, shows_resize_cursor_of_the_edge_band)
{
    const CursorCase c = GetParam();
    const auto host = shownHost();
    host->setResizable(true);
    host->setMouseTracking(true);
    hover(*host, c.at);
    EXPECT_EQ(host->cursor().shape(), c.shape);
}

// The 8 px border as hovering sees it: x 7 and x 392 are in the side bands and x 8 and x 391 are
// not, while y 292 is in the bottom band and y 291 is not. Corners take the diagonal shapes: FDiag
// for top-left and bottom-right, BDiag for the other two.
INSTANTIATE_TEST_SUITE_P(CBaseWindowAbility, HoverCursor,
                         ::testing::Values(CursorCase{{3, 3}, Qt::SizeFDiagCursor},
                                           CursorCase{{395, 5}, Qt::SizeBDiagCursor},
                                           CursorCase{{4, 295}, Qt::SizeBDiagCursor},
                                           CursorCase{{399, 299}, Qt::SizeFDiagCursor},
                                           CursorCase{{7, 150}, Qt::SizeHorCursor},
                                           CursorCase{{392, 150}, Qt::SizeHorCursor},
                                           CursorCase{{200, 0}, Qt::SizeVerCursor},
                                           CursorCase{{200, 292}, Qt::SizeVerCursor},
                                           CursorCase{{8, 8}, Qt::ArrowCursor},
                                           CursorCase{{391, 291}, Qt::ArrowCursor}));

// Edge cursors need the window to be both resizable and in the normal state: neither a
// non-resizable window nor a maximised one changes the arrow.
TEST(CBaseWindowAbility, hover_keeps_cursor_unless_resizable_and_normal)
{
    const auto host = shownHost();
    host->setMouseTracking(true);
    hover(*host, QPoint(2, 150));
    EXPECT_EQ(host->cursor().shape(), Qt::ArrowCursor);

    host->setResizable(true);
    host->showMaximized();
    ASSERT_TRUE(reachesGeometry(*host, kScreenRect));
    hover(*host, QPoint(2, 150));
    EXPECT_EQ(host->cursor().shape(), Qt::ArrowCursor);
}

// A Leave event, and maximising through changeEvent, each put the arrow back after an edge cursor.
TEST(CBaseWindowAbility, leaving_or_changing_state_restores_the_arrow)
{
    const auto host = shownHost();
    host->setResizable(true);
    host->setMouseTracking(true);
    hover(*host, QPoint(2, 150));
    ASSERT_EQ(host->cursor().shape(), Qt::SizeHorCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(host.get(), &leave);
    EXPECT_EQ(host->cursor().shape(), Qt::ArrowCursor);

    hover(*host, QPoint(200, 2));
    ASSERT_EQ(host->cursor().shape(), Qt::SizeVerCursor);
    host->showMaximized();
    ASSERT_TRUE(reachesGeometry(*host, kScreenRect));
    EXPECT_EQ(host->cursor().shape(), Qt::ArrowCursor);
}

class DoubleClickButton : public ::testing::TestWithParam<Qt::MouseButton>
{
};

TEST_P(DoubleClickButton, toggles_maximized_and_normal)
{
    const auto host = shownHost();
    const QPoint at = host->mapToGlobal(QPoint(200, 20));
    doubleClick(*host, at, GetParam());
    EXPECT_TRUE(host->isMaximized());
    ASSERT_TRUE(reachesGeometry(*host, kScreenRect));
    // The maximised window sits at the screen origin, so QPoint(200, 20) serves as the global
    // point for the same local spot.
    doubleClick(*host, QPoint(200, 20), GetParam());
    EXPECT_EQ(host->windowState(), Qt::WindowNoState);
    ASSERT_TRUE(reachesGeometry(*host, kNormalGeometry));
}

INSTANTIATE_TEST_SUITE_P(CBaseWindowAbility, DoubleClickButton, ::testing::Values(Qt::LeftButton, Qt::RightButton));

TEST(CBaseWindowAbility, double_click_does_nothing_when_switched_off)
{
    const auto host = shownHost();
    host->setMaxOnDoubleClicked(false);
    doubleClick(*host, host->mapToGlobal(QPoint(200, 20)), Qt::LeftButton);
    // Lets any queued state change arrive before checking that none happened.
    QTest::qWait(0);
    EXPECT_EQ(host->windowState(), Qt::WindowNoState);
    EXPECT_EQ(host->geometry(), kNormalGeometry);
}

// Full screen is treated as maximised, so a drag from the left edge band restores the normal size
// instead of resizing.
TEST(CBaseWindowAbility, full_screen_window_counts_as_maximized)
{
    const auto host = shownHost();
    host->setResizable(true);
    host->showFullScreen();
    ASSERT_TRUE(reachesGeometry(*host, kScreenRect));
    press(*host, QPoint(2, 300));
    dragTo(*host, QPoint(42, 300));
    release(*host, QPoint(42, 300));
    EXPECT_EQ(host->windowState(), Qt::WindowNoState);
    EXPECT_EQ(host->size(), kNormalGeometry.size());
}

namespace {

// Every position the window takes while it shakes.
class MoveRecorder : public QObject
{
public:
    // A set, so a repeated offset counts once; the checks do not depend on order.
    std::set<std::pair<int, int>> positions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move) {
            const QPoint p = static_cast<QWidget*>(watched)->pos();
            positions.insert({p.x(), p.y()});
        }
        // Only records; the move event still reaches the window.
        return false;
    }
};

} // namespace

TEST(CBaseWindowAbility, shake_jitters_diagonally_and_ends_where_it_started)
{
    const auto host = shownHost();
    MoveRecorder recorder;
    host->installEventFilter(&recorder);
    const QPoint origin = host->pos();
    QElapsedTimer clock;
    clock.start();
    host->shakeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() > kShakeMs && host->pos() == origin; }));
    bool sawDown = false;
    bool sawUp = false;
    // Every position must lie on the down-right diagonal within 10 px of the start, and offsets on
    // both sides of the start must appear.
    for (const auto& p : recorder.positions) {
        const int dx = p.first - origin.x();
        EXPECT_EQ(dx, p.second - origin.y()) << "jitter leaves the diagonal";
        EXPECT_LE(std::abs(dx), 10);
        sawDown = sawDown || dx > 0;
        sawUp = sawUp || dx < 0;
    }
    EXPECT_TRUE(sawDown && sawUp);
}

// A second shake started midway takes the displaced position as its home, so the window ends there
// rather than at the first origin.
TEST(CBaseWindowAbility, shake_restarted_midway_ends_at_the_displaced_position)
{
    const auto host = shownHost();
    const QPoint origin = host->pos();
    host->shakeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pos() != origin; }));
    const QPoint displaced = host->pos();
    QElapsedTimer clock;
    clock.start();
    host->shakeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() > kShakeMs && host->pos() == displaced; }));
}

// With a null window, every handler and shakeWindow must return without effect, and isMovable
// stays at its default of true.
TEST(CBaseWindowAbility, ability_without_window_ignores_every_event)
{
    DetachedAbility ability;
    QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(90, 90), QPointF(90, 90), QPointF(90, 90), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
    QMouseEvent releaseEvent(QEvent::MouseButtonRelease, QPointF(90, 90), QPointF(90, 90), QPointF(90, 90),
                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QResizeEvent resizeEvent(QSize(10, 10), QSize(20, 20));
    QEvent stateEvent(QEvent::WindowStateChange);
    ability.setResizable(true);
    ability.setUseRubberBand(true);
    ability.handleMousePressEvent(&pressEvent);
    ability.handleMouseMoveEvent(&moveEvent);
    ability.handleMouseDoubleClickEvent(&pressEvent);
    ability.handleResizeEvent(&resizeEvent);
    ability.handleChangeEvent(&stateEvent);
    ability.handleLeaveEvent(&stateEvent);
    ability.handleMouseReleaseEvent(&releaseEvent);
    ability.shakeWindow();
    EXPECT_TRUE(ability.isMovable());
}

// Without a pixmap, the band paints a translucent rounded fill under a darker outline: the centre
// has alpha 200, the top-left corner outside the 8 px radius stays transparent, and the top-edge
// pixel is more opaque and less red than the fill. With a pixmap, a 2 x 2 red image is stretched
// over all 60 x 40 pixels, corners included.
TEST(CBaseRubberBand, paints_translucent_rounded_rectangle_or_stretched_pixmap)
{
    CBaseRubberBand band;
    band.setBorderRadius(8);
    band.resize(60, 40);
    // Converting to ARGB32 gives a non-premultiplied format, so pixelColor reads straight alpha
    // values.
    const QImage plain = band.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor fill = plain.pixelColor(30, 20);
    EXPECT_NEAR(fill.red(), 183, 1);
    EXPECT_NEAR(fill.green(), 213, 1);
    EXPECT_NEAR(fill.blue(), 237, 1);
    EXPECT_EQ(fill.alpha(), 200);
    EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0) << "corner outside the rounding";
    const QColor outline = plain.pixelColor(30, 0);
    EXPECT_GT(outline.alpha(), fill.alpha()) << "opaque outline pen over the fill";
    EXPECT_LT(outline.red(), fill.red());

    QPixmap red(2, 2);
    red.fill(Qt::red);
    band.setPixmap(red);
    const QImage stretched = band.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(stretched.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(stretched.pixelColor(59, 39), QColor(Qt::red));
}
