/*
 * Checks the loading overlay that CBaseLoadingWindowAbility places over an application window.
 * showLoading creates it through the createLoadingMovieWdt hook or reuses it, and
 * moveOrResizeLoadingWdt places it inset by the shadow width. The tests also cover when border
 * radius and the cut-out strip reach its input region, how stopLoading and the ability's end
 * delete it, and how mouse events on it are passed back to the owner. LoadingWindow counts hook
 * calls and placements and records the mouse events it receives. Changes that go through the
 * window system are polled with waitFor.
 */
#include "CBaseLoadingMovieWdt.h"
#include "CBaseLoadingWindowAbility.h"
#include "CoverWindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTest>

#include <memory>

using covertest::hasOutline;
using covertest::inputRegion;
using covertest::waitFor;

namespace {

constexpr int kShadow = 10;
const QRect kOwnerGeometry(100, 100, 400, 300);

// The application's overlay: a frameless top-level tool window over its owner.
class TestOverlay : public CBaseLoadingMovieWdt
{
public:
    explicit TestOverlay(QWidget* owner) : CBaseLoadingMovieWdt(owner)
    {
        // Qt::Tool makes the overlay a separate top-level window even though its parent is the
        // owner, which the first test checks.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    }
};

// An application window that places its overlay on its own moves and resizes
// when `follows` is set.
class LoadingWindow : public QWidget, public CBaseLoadingWindowAbility
{
public:
    explicit LoadingWindow(bool createsOverlay = true)
        : CBaseLoadingWindowAbility(this), createsOverlay(createsOverlay)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(kOwnerGeometry);
    }

    // The cast holds because this class's createLoadingMovieWdt only ever stores a TestOverlay in
    // overlay.
    TestOverlay* currentOverlay() const { return static_cast<TestOverlay*>(overlay); }

    void moveOrResizeLoadingWdt() override
    {
        // Counts every placement, including the one showLoading makes when it reuses an overlay,
        // before doing the real placement.
        ++placements;
        CBaseLoadingWindowAbility::moveOrResizeLoadingWdt();
    }

    bool follows = true;
    int hookCalls = 0;
    int placements = 0;
    covertest::MouseLog mouse;

protected:
    void createLoadingMovieWdt() override
    {
        // Counted even when no overlay is made, so the tests can see that showLoading asked for
        // one.
        ++hookCalls;
        if (createsOverlay)
            overlay = new TestOverlay(this);
    }

    // With follows cleared, moves and resizes of the owner leave the overlay where it was.
    void moveEvent(QMoveEvent*) override { followIfAsked(); }
    void resizeEvent(QResizeEvent*) override { followIfAsked(); }
    // Records what reaches the owner, so forwarding from the overlay can be checked.
    void mousePressEvent(QMouseEvent* e) override { mouse.record(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse.record(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse.record(e); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse.record(e); }

private:
    void followIfAsked()
    {
        if (follows)
            moveOrResizeLoadingWdt();
    }

    const bool createsOverlay;
};

class LoadingOverlayTest : public ::testing::Test
{
protected:
    void showOwner()
    {
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }

    TestOverlay* showLoadingOverVisibleOwner()
    {
        showOwner();
        owner->showLoading();
        TestOverlay* const overlay = owner->currentOverlay();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions
        // returning void; callers assert on the result.
        EXPECT_NE(overlay, nullptr);
        if (overlay) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay));
        }
        return overlay;
    }

    // Not shown at construction, so tests that need a hidden owner call showLoading directly.
    std::unique_ptr<LoadingWindow> owner = std::make_unique<LoadingWindow>();
};

}  // namespace

TEST_F(LoadingOverlayTest, covers_owner_inset_by_shadow_width_also_when_maximised)
{
    owner->setShadowWidth(kShadow);
    owner->setBorderRadius(20);
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    // Inset by 10 on each side: 100 + 10 = 110, 400 - 2 * 10 = 380 and 300 - 20 = 280.
    EXPECT_EQ(overlay->geometry(), QRect(110, 110, 380, 280));
    EXPECT_EQ(overlay->parentWidget(), owner.get());

    owner->showMaximized();
    const auto insetInOwner = [&] {
        const QRect ownerOnScreen(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        // Compares against the owner's global rectangle, because the maximised size depends on the
        // screen.
        return owner->isMaximized() && overlay->geometry() == ownerOnScreen.adjusted(10, 10, -10, -10);
    };
    EXPECT_TRUE(waitFor(insetInOwner)) << "owner " << owner->width() << " wide";

    overlay->update();
    // The input region changes only when the overlay paints, as the border-radius test shows, so a
    // repaint is forced and waited for.
    ASSERT_TRUE(waitFor([&] { return hasOutline(*overlay); }));
    EXPECT_TRUE(waitFor([&] { return overlay->width() > 380; }));
    // With radius 20 both corners fall outside the input region, while (20, 20) lies inside it.
    EXPECT_FALSE(inputRegion(*overlay).contains(QPoint(0, 0)));
    EXPECT_FALSE(inputRegion(*overlay).contains(QPoint(overlay->width() - 1, overlay->height() - 1)));
    EXPECT_TRUE(inputRegion(*overlay).contains(QPoint(20, 20)));
}

TEST_F(LoadingOverlayTest, shows_over_a_hidden_owner_and_stays_while_the_owner_hides)
{
    owner->setShadowWidth(kShadow);
    // The owner was never shown, yet the overlay appears at the inset rectangle.
    owner->showLoading();
    TestOverlay* const overlay = owner->currentOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(owner->isVisible());
    EXPECT_EQ(overlay->geometry(), QRect(110, 110, 380, 280));

    showOwner();
    owner->hide();
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(LoadingOverlayTest, does_not_follow_an_owner_that_does_not_place_it)
{
    owner->follows = false;
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    owner->move(300, 250);
    owner->resize(200, 150);
    QCoreApplication::processEvents();
    // Without a shadow width the overlay matches the owner's old rectangle, so neither the move
    // nor the resize reached it.
    EXPECT_EQ(overlay->geometry(), kOwnerGeometry);

    owner->moveOrResizeLoadingWdt();
    // An explicit call places it at once, at the owner's global origin and its new size.
    EXPECT_EQ(overlay->geometry(), QRect(owner->mapToGlobal(QPoint(0, 0)), QSize(200, 150)));
}

TEST_F(LoadingOverlayTest, shadow_width_waits_for_the_next_placement)
{
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    owner->setShadowWidth(20);
    // Setting the width alone moves nothing.
    EXPECT_EQ(overlay->geometry(), kOwnerGeometry);

    owner->move(120, 100);
    // The move triggers a placement with the new width: (120 + 20, 100 + 20) and 400 - 40 by 300 -
    // 40.
    EXPECT_TRUE(waitFor([&] { return overlay->geometry() == QRect(140, 120, 360, 260); }));
}

TEST_F(LoadingOverlayTest, border_radius_reaches_the_overlay_at_once_and_shows_at_its_next_repaint)
{
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(waitFor([&] { return hasOutline(*overlay); }));
    ASSERT_TRUE(inputRegion(*overlay).contains(QPoint(0, 0)));

    owner->setBorderRadius(30);
    // The radius has been passed on, but the region stays the old one until the overlay repaints.
    EXPECT_TRUE(inputRegion(*overlay).contains(QPoint(0, 0)));
    overlay->update();
    EXPECT_TRUE(waitFor([&] { return !inputRegion(*overlay).contains(QPoint(0, 0)); }));
    EXPECT_TRUE(inputRegion(*overlay).contains(QPoint(30, 30)));
}

TEST_F(LoadingOverlayTest, cut_out_strip_leaves_the_top_to_the_owner)
{
    owner->setFilterMoveHeight(40);
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(waitFor([&] { return hasOutline(*overlay); }));
    const int middle = overlay->width() / 2;
    // Rows 0..39 of the middle column are left out of the input region, so the owner's top strip
    // keeps the mouse; row 40 and the bottom-left corner belong to the overlay.
    EXPECT_FALSE(inputRegion(*overlay).contains(QPoint(middle, 0)));
    EXPECT_FALSE(inputRegion(*overlay).contains(QPoint(middle, 39)));
    EXPECT_TRUE(inputRegion(*overlay).contains(QPoint(middle, 40)));
    EXPECT_TRUE(inputRegion(*overlay).contains(QPoint(0, overlay->height() - 1)));
}

TEST_F(LoadingOverlayTest, stop_deletes_the_overlay_at_once_and_a_later_show_creates_a_new_one)
{
    const QPointer<TestOverlay> first(showLoadingOverVisibleOwner());
    ASSERT_FALSE(first.isNull());

    owner->stopLoading();
    // The pointer is null right away, so stopLoading deletes the overlay directly rather than
    // deferring the deletion.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(owner->currentOverlay(), nullptr);
    // A second stop with no overlay has nothing to delete and must pass quietly.
    owner->stopLoading();

    owner->showLoading();
    // The hook runs again because the old overlay is gone.
    EXPECT_EQ(owner->hookCalls, 2);
    EXPECT_NE(owner->currentOverlay(), nullptr);
}

TEST_F(LoadingOverlayTest, second_show_reuses_the_overlay_and_places_it_through_the_override)
{
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    // Hidden and moved away, so the second showLoading has to show it and place it again.
    overlay->hide();
    overlay->move(0, 0);
    const int placementsBefore = owner->placements;

    owner->showLoading();
    EXPECT_EQ(owner->hookCalls, 1);
    EXPECT_EQ(owner->currentOverlay(), overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), kOwnerGeometry);
    // Exactly one placement, made through the LoadingWindow override.
    EXPECT_EQ(owner->placements, placementsBefore + 1);
}

TEST_F(LoadingOverlayTest, owner_without_an_overlay_hook_shows_nothing)
{
    const auto plain = std::make_unique<LoadingWindow>(false);
    plain->showLoading();
    EXPECT_EQ(plain->hookCalls, 1);
    EXPECT_EQ(plain->currentOverlay(), nullptr);
    // showLoading copes with a hook that creates nothing, and leaves no overlay child behind.
    EXPECT_TRUE(plain->findChildren<CBaseLoadingMovieWdt*>().isEmpty());
}

namespace {

// An owner side kept apart from its window, so that its end can be told from the window's.
class DetachedLoading : public CBaseLoadingWindowAbility
{
public:
    explicit DetachedLoading(QWidget* window) : CBaseLoadingWindowAbility(window) {}
    CBaseLoadingMovieWdt* current() const { return overlay; }

protected:
    // Parented to the base's owner pointer, so it lives as a child of that window.
    void createLoadingMovieWdt() override { overlay = new TestOverlay(owner); }
};

}  // namespace

TEST_F(LoadingOverlayTest, ending_the_owner_side_deletes_the_overlay_while_the_window_lives_on)
{
    QWidget window;
    auto loading = std::make_unique<DetachedLoading>(&window);
    loading->showLoading();
    const QPointer<CBaseLoadingMovieWdt> overlay(loading->current());
    ASSERT_FALSE(overlay.isNull());

    // Destroying only the ability deletes its overlay, while the window is still alive on the
    // stack.
    loading.reset();
    EXPECT_TRUE(overlay.isNull());
}

struct OverlayForwardCase {
    const char* name;
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
};

void PrintTo(const OverlayForwardCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlayForwardingTest : public LoadingOverlayTest,
                              public ::testing::WithParamInterface<OverlayForwardCase>
{
};

TEST_P(OverlayForwardingTest, forwards_to_the_owner_at_overlay_coordinates_with_the_cursor_position)
{
    const OverlayForwardCase c = GetParam();
    owner->setShadowWidth(kShadow);
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    const QPoint cursor(321, 234);
    QCursor::setPos(cursor);
    // Marking the owner transparent beforehand shows that forwarding clears the attribute again.
    owner->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    owner->mouse.events.clear();

    // (5, 60) is in overlay coordinates; the overlay sits 10 pixels inside the owner, yet the
    // owner receives (5, 60) unchanged.
    QMouseEvent event(c.type, QPoint(5, 60), overlay->mapToGlobal(QPoint(5, 60)), c.button, c.buttons,
                      Qt::ControlModifier);
    QApplication::sendEvent(overlay, &event);

    EXPECT_FALSE(owner->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Nothing has arrived right after sendEvent, because the forwarded event is delivered later
    // through the event loop.
    EXPECT_TRUE(owner->mouse.events.empty());
    ASSERT_TRUE(waitFor([&] { return !owner->mouse.events.empty(); }));
    const covertest::ReceivedMouseEvent& received = owner->mouse.events.front();
    EXPECT_EQ(received.type, c.type);
    EXPECT_EQ(received.pos, QPoint(5, 60));
    // The global position is the cursor position set above, not the global position of the sent
    // event.
    EXPECT_EQ(received.globalPos, cursor);
    EXPECT_EQ(received.button, c.button);
    EXPECT_EQ(received.buttons, c.buttons);
    EXPECT_EQ(received.modifiers, Qt::ControlModifier);
}

INSTANTIATE_TEST_SUITE_P(
    MouseEvents, OverlayForwardingTest,
    ::testing::Values(OverlayForwardCase{"press", QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
                      OverlayForwardCase{"release", QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton},
                      OverlayForwardCase{"move", QEvent::MouseMove, Qt::NoButton, Qt::LeftButton},
                      OverlayForwardCase{"double_click", QEvent::MouseButtonDblClick, Qt::LeftButton,
                                         Qt::LeftButton}),
    [](const ::testing::TestParamInfo<OverlayForwardCase>& info) { return std::string(info.param.name); });

TEST_F(LoadingOverlayTest, meta_object_names_the_overlay_adds_no_signals_and_casts_to_its_ability_part)
{
    TestOverlay* const overlay = showLoadingOverVisibleOwner();
    ASSERT_NE(overlay, nullptr);
    const QMetaObject& meta = CBaseLoadingMovieWdt::staticMetaObject;
    EXPECT_STREQ(meta.className(), "CBaseLoadingMovieWdt");
    // Equal method counts mean the class declares no signals, slots or invokable methods of its
    // own.
    EXPECT_EQ(meta.methodCount(), QWidget::staticMetaObject.methodCount());
    // qt_metacast returns the pointer adjusted to the CBaseLoadingMovieAbility base, the same
    // pointer the static_cast computes.
    EXPECT_EQ(overlay->qt_metacast("CBaseLoadingMovieAbility"), static_cast<CBaseLoadingMovieAbility*>(overlay));
}
