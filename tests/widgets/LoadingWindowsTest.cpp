/*
 * Runs one typed test suite over the three loading base classes, each wrapped in AppWindow, which
 * sets a fixed frameless geometry, shadow and radius, and supplies the overlay through the
 * createLoadingMovieWdt hook. AppWindow also counts calls to its moveOrResizeLoadingWdt override
 * and records where the overlay sat when a resize arrived, so tests can tell which path placed it.
 * Each test builds a shown window, calls showLoading, and then drags, maximises, stops loading or
 * deletes it, comparing the overlay with the window's on-screen rectangle shrunk by the shadow
 * width.
 */
#include "CBaseLoadingDlg.h"
#include "CBaseLoadingMainWindow.h"
#include "CBaseLoadingMovieWdt.h"
#include "CBaseLoadingWdt.h"
#include "CoverWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

using covertest::hasOutline;
using covertest::inputRegion;
using covertest::waitFor;

namespace {

// Every AppWindow gets these values; the overlay is expected kShadow inside each window edge, and
// kRadius is the corner radius the rounded-corner test probes.
constexpr int kShadow = 10;
constexpr int kRadius = 20;
// Shrinking this by kShadow on every side puts the overlay at (160, 110) with size 280 by 180, the
// first value the drag test checks.
const QRect kNormalGeometry(150, 100, 300, 200);

// Notes whether a sibling of the overlay was still alive when the overlay went.
struct TeardownLog {
    bool overlayDeleted = false;
    bool siblingAliveAtOverlayDeletion = false;
};

// Qt::Tool makes the overlay a top-level window, so its geometry is in screen coordinates, which
// is why tests compare it with mapToGlobal-based rectangles.
class TestOverlay : public CBaseLoadingMovieWdt
{
public:
    TestOverlay(QWidget* owner, TeardownLog* log, QLabel* sibling)
        : CBaseLoadingMovieWdt(owner), log(log), sibling(sibling)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    }

    ~TestOverlay() override
    {
        // Windows built without a log skip the bookkeeping; the QPointer is null once the label is
        // gone, so the flag shows whether the label outlived the overlay.
        if (!log)
            return;
        log->overlayDeleted = true;
        log->siblingAliveAtOverlayDeletion = !sibling.isNull();
    }

private:
    TeardownLog* log;
    QPointer<QLabel> sibling;
};

// The application's loading window: frameless, with its own overlay and its
// own placement override, which the window's moves and resizes must not use.
template <typename Base>
class AppWindow : public Base
{
public:
    // The log may be null; it is only passed through to the overlay, which then records nothing.
    explicit AppWindow(TeardownLog* log = nullptr) : log(log)
    {
        // Created before the overlay, so that Qt's own teardown would delete it first.
        sibling = new QLabel(this);
        this->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        this->setGeometry(kNormalGeometry);
        this->setShadowWidth(kShadow);
        this->setBorderRadius(kRadius);
    }

    // Gives tests the base's overlay pointer, which only the hook below ever fills in this suite.
    CBaseLoadingMovieWdt* currentOverlay() const { return this->overlay; }

    // Counts each call before delegating, so a test can prove that placement skipped this
    // override.
    void moveOrResizeLoadingWdt() override
    {
        ++overridePlacements;
        Base::moveOrResizeLoadingWdt();
    }

    int overridePlacements = 0;
    // Set in resizeEvent before the base handler runs, so it captures the overlay as the base
    // found it.
    QRect overlayAtLastResize;

protected:
    // Passes the log and sibling to the overlay so its destructor can record the teardown order.
    void createLoadingMovieWdt() override { this->overlay = new TestOverlay(this, log, sibling); }

    void resizeEvent(QResizeEvent* event) override
    {
        if (this->overlay)
            overlayAtLastResize = this->overlay->geometry();
        Base::resizeEvent(event);
    }

private:
    TeardownLog* log;
    QLabel* sibling = nullptr;
};

// Example: a window at (150, 100) sized 300 by 200 gives (160, 110, 280, 180).
QRect insetOnScreen(QWidget& window)
{
    return QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

void sendMouse(QWidget& window, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    const QPoint local = window.mapFromGlobal(global);
    // Move events carry no changing button but keep the held buttons in buttons; presses and
    // releases name the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    // Sent synchronously, so the window's handlers have run by the time this returns.
    QApplication::sendEvent(&window, &event);
}

template <typename Window>
class LoadingWindowTest : public ::testing::Test
{
protected:
    using App = AppWindow<Window>;

    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; callers check
    // the overlay again with ASSERT_NE.
    std::unique_ptr<App> shownWindowWithOverlay(TeardownLog* log = nullptr)
    {
        auto window = std::make_unique<App>(log);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->showLoading();
        EXPECT_NE(window->currentOverlay(), nullptr);
        return window;
    }
};

// Supplies each class's own and base meta-object names for the meta-object test.
template <typename Window>
struct ExpectedNames;
template <>
struct ExpectedNames<CBaseLoadingDlg> {
    static constexpr const char* own = "CBaseLoadingDlg";
    static constexpr const char* base = "CBaseDlg";
};
template <>
struct ExpectedNames<CBaseLoadingMainWindow> {
    static constexpr const char* own = "CBaseLoadingMainWindow";
    static constexpr const char* base = "CBaseMainWindow";
};
template <>
struct ExpectedNames<CBaseLoadingWdt> {
    static constexpr const char* own = "CBaseLoadingWdt";
    static constexpr const char* base = "CBaseWdt";
};

struct Names {
    // Used by TYPED_TEST_SUITE so each instance is named by its class rather than by an index.
    template <typename T>
    static std::string GetName(int)
    {
        return ExpectedNames<T>::own;
    }
};

using LoadingWindowTypes = ::testing::Types<CBaseLoadingDlg, CBaseLoadingMainWindow, CBaseLoadingWdt>;
TYPED_TEST_SUITE(LoadingWindowTest, LoadingWindowTypes, Names);

}  // namespace

TYPED_TEST(LoadingWindowTest, dragging_keeps_the_overlay_over_the_window_at_every_step)
{
    const auto window = this->shownWindowWithOverlay();
    CBaseLoadingMovieWdt* const overlay = window->currentOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(160, 110, 280, 180));

    // Presses 5 pixels below the window's top edge; each following move is expected to drag the
    // window by the same offset.
    const QPoint start = window->mapToGlobal(QPoint(150, 5));
    sendMouse(*window, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (const QPoint step : {QPoint(30, 20), QPoint(80, 45), QPoint(-40, 120)}) {
        sendMouse(*window, QEvent::MouseMove, start + step, Qt::LeftButton);
        // Example: step (30, 20) puts the window at (180, 120) and the overlay at (190, 130, 280,
        // 180).
        EXPECT_TRUE(waitFor([&] { return window->geometry().topLeft() == kNormalGeometry.topLeft() + step; }));
        EXPECT_EQ(overlay->geometry(), insetOnScreen(*window));
    }
    sendMouse(*window, QEvent::MouseButtonRelease, start + QPoint(-40, 120), Qt::NoButton);
    // Placement by the window's own filter, never through the application's override.
    EXPECT_EQ(window->overridePlacements, 1);
}

TYPED_TEST(LoadingWindowTest, maximised_window_keeps_the_overlay_inset_with_rounded_corners)
{
    const auto window = this->shownWindowWithOverlay();
    CBaseLoadingMovieWdt* const overlay = window->currentOverlay();
    ASSERT_NE(overlay, nullptr);

    window->showMaximized();
    ASSERT_TRUE(waitFor([&] { return window->isMaximized() && window->width() > kNormalGeometry.width(); }));
    EXPECT_TRUE(waitFor([&] { return overlay->geometry() == insetOnScreen(*window); }));
    // The overlay is placed before the window's own resize handler runs.
    EXPECT_EQ(window->overlayAtLastResize, insetOnScreen(*window));

    // Waits until the outline exists and the input region spans the whole width; the radius then
    // cuts off (0, 0) but keeps (20, 20).
    EXPECT_TRUE(waitFor([&] { return hasOutline(*overlay) && inputRegion(*overlay).boundingRect().width() == overlay->width(); }));
    EXPECT_FALSE(inputRegion(*overlay).contains(QPoint(0, 0)));
    EXPECT_TRUE(inputRegion(*overlay).contains(QPoint(kRadius, kRadius)));
}

TYPED_TEST(LoadingWindowTest, window_by_itself_never_gets_an_overlay)
{
    // The bare class has no hook override, so showLoading and a move are expected to leave no
    // overlay child.
    TypeParam window;
    window.show();
    window.showLoading();
    window.move(40, 40);
    EXPECT_TRUE(window.template findChildren<CBaseLoadingMovieWdt*>().isEmpty());
}

TYPED_TEST(LoadingWindowTest, deleting_the_window_deletes_the_overlay_before_the_window_itself)
{
    TeardownLog log;
    auto window = this->shownWindowWithOverlay(&log);
    // The sibling label was created first, so finding it still alive shows the window deleted the
    // overlay itself before Qt's child teardown began.
    window.reset();
    EXPECT_TRUE(log.overlayDeleted);
    EXPECT_TRUE(log.siblingAliveAtOverlayDeletion);
}

TYPED_TEST(LoadingWindowTest, stop_loading_takes_the_overlay_down_and_moves_no_longer_place_one)
{
    const auto window = this->shownWindowWithOverlay();
    // Checked without waiting, so stopLoading is expected to delete the overlay at once rather
    // than defer it.
    const QPointer<CBaseLoadingMovieWdt> overlay(window->currentOverlay());
    window->stopLoading();
    EXPECT_TRUE(overlay.isNull());
    window->move(60, 70);
    window->resize(320, 240);
    EXPECT_TRUE(waitFor([&] { return window->size() == QSize(320, 240); }));
    EXPECT_TRUE(window->template findChildren<CBaseLoadingMovieWdt*>().isEmpty());
}

TYPED_TEST(LoadingWindowTest, moves_of_other_objects_through_the_filter_pass_on_untouched)
{
    const auto window = this->shownWindowWithOverlay();
    CBaseLoadingMovieWdt* const overlay = window->currentOverlay();
    ASSERT_NE(overlay, nullptr);
    const QRect placed = overlay->geometry();

    struct MoveCounter : QWidget {
        int moves = 0;
        void moveEvent(QMoveEvent*) override { ++moves; }
    } other;
    other.setGeometry(0, 0, 80, 60);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The window now filters events for a widget unrelated to it; the counter rising shows the
    // move still reached that widget.
    other.installEventFilter(window.get());
    const int movesBefore = other.moves;

    other.move(500, 400);
    EXPECT_TRUE(waitFor([&] { return other.moves > movesBefore; }));
    EXPECT_EQ(overlay->geometry(), placed);
}

TYPED_TEST(LoadingWindowTest, meta_object_names_the_class_over_its_base_window_and_casts_to_the_ability)
{
    TypeParam window;
    const QMetaObject* const meta = window.metaObject();
    EXPECT_STREQ(meta->className(), ExpectedNames<TypeParam>::own);
    EXPECT_STREQ(meta->superClass()->className(), ExpectedNames<TypeParam>::base);
    // Equal counts mean the class adds no signals, slots or invokables beyond its base.
    EXPECT_EQ(meta->methodCount(), meta->superClass()->methodCount());
    // The ability lives at its own offset in the object, so qt_metacast must return the adjusted
    // subobject pointer for the match.
    EXPECT_EQ(window.qt_metacast("CBaseLoadingWindowAbility"), static_cast<CBaseLoadingWindowAbility*>(&window));
    EXPECT_EQ(window.qt_metacast(ExpectedNames<TypeParam>::own), static_cast<void*>(&window));
}
