/*
 * Tests a mask window that an owner window places over itself, forwards mouse input back to that
 * owner, and keeps directly above it in the Win32 z-order. MaskedWindow is a frameless QWidget
 * with the owner ability; its createMaskWdt hook optionally creates a TestMask and counts calls,
 * while its mouse and move handlers record what reaches the owner. The MaskTest fixture builds a
 * fresh owner per test, and showMaskOverVisibleOwner shows the owner before calling showMask. The
 * tests cover placement under moves, resizes and maximising, the cut-out strip, forwarded events,
 * stacking operations and the mask's lifetime, using Win32 calls on native handles to inspect
 * stacking.
 */
#include "CAbstractMaskOwnerAbility.h"
#include "CAbstractMaskWdt.h"
#include "CoverWindowTestSupport.h"
#include "NativeWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using covertest::handleOf;
using covertest::hasOutline;
using covertest::inputRegion;
using covertest::waitFor;

namespace {

// With this shadow width the mask is expected to sit 10 pixels inside the owner on each side;
// without one it matches the owner exactly.
constexpr int kShadow = 10;
const QRect kOwnerGeometry(100, 100, 400, 300);

// The application's mask: a frameless top-level tool window over its owner.
class TestMask : public CAbstractMaskWdt
{
public:
    // As a frameless tool window the mask is its own top-level window over the owner, so its
    // geometry is in screen coordinates.
    explicit TestMask(QWidget* owner) : CAbstractMaskWdt(owner)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    }
};

// The ability is given this widget as its owner; the shadow width, radius and strip height set on
// it are what place and shape the mask.
class MaskedWindow : public QWidget, public CAbstractMaskOwnerAbility
{
public:
    explicit MaskedWindow(bool createsMask = true)
        : CAbstractMaskOwnerAbility(this), createsMask(createsMask)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(kOwnerGeometry);
    }

    // QWidget::mask() hides the ability's field of the same name.
    TestMask* currentMask() const { return static_cast<TestMask*>(CAbstractMaskOwnerAbility::mask); }

    int hookCalls = 0;
    int moveEvents = 0;
    covertest::MouseLog mouse;

protected:
    // Counts every call, including those that create nothing, so tests can tell whether showMask
    // reused an existing mask.
    void createMaskWdt() override
    {
        ++hookCalls;
        if (createsMask)
            CAbstractMaskOwnerAbility::mask = new TestMask(this);
    }

    // Each recorded event keeps type, positions, buttons and modifiers so forwarding tests can
    // compare them field by field.
    void mousePressEvent(QMouseEvent* e) override { mouse.record(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse.record(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse.record(e); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse.record(e); }
    // Counts moves to show that following the owner does not swallow its move events.
    void moveEvent(QMoveEvent*) override { ++moveEvents; }

private:
    const bool createsMask;
};

class MaskTest : public ::testing::Test
{
protected:
    // ASSERT here only returns from this helper on failure; the calling test goes on.
    void showOwner()
    {
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }

    // May return null; callers ASSERT_NE before using the result.
    TestMask* showMaskOverVisibleOwner()
    {
        showOwner();
        owner->showMask();
        TestMask* const mask = owner->currentMask();
        EXPECT_NE(mask, nullptr);
        if (mask) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(mask));
        }
        return mask;
    }

    // Each test gets a new owner; destroying it also removes any mask it owns.
    std::unique_ptr<MaskedWindow> owner = std::make_unique<MaskedWindow>();
};

}  // namespace

TEST_F(MaskTest, covers_owner_less_shadow_margin_and_follows_its_moves_and_resizes)
{
    owner->setShadowWidth(kShadow);
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isVisible());
    // Worked: (100, 100, 400, 300) less 10 per side is (110, 110, 380, 280).
    EXPECT_EQ(mask->geometry(), QRect(110, 110, 380, 280));
    EXPECT_EQ(mask->parentWidget(), owner.get());

    owner->move(250, 180);
    // Moving the owner to (250, 180) puts the mask at (260, 190); resizing to 500 by 420 then
    // gives 480 by 400.
    EXPECT_TRUE(waitFor([&] { return mask->geometry().topLeft() == QPoint(260, 190); }));
    owner->resize(500, 420);
    EXPECT_TRUE(waitFor([&] { return mask->size() == QSize(480, 400); }));
    EXPECT_EQ(mask->geometry(), QRect(260, 190, 480, 400));
    // Following the owner consumes none of its events.
    EXPECT_GT(owner->moveEvents, 0);
}

TEST_F(MaskTest, maximised_owner_is_covered_whole_with_square_corners)
{
    owner->setShadowWidth(kShadow);
    owner->setBorderRadius(20);
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(waitFor([&] { return hasOutline(*mask); }));
    // With radius 20 the corner pixel lies outside the input region while (20, 20) lies inside.
    EXPECT_FALSE(inputRegion(*mask).contains(QPoint(0, 0)));
    EXPECT_TRUE(inputRegion(*mask).contains(QPoint(20, 20)));

    // Maximised, the mask is expected to cover the owner with no shadow inset and no rounding, so
    // both far corners are inside the input region.
    owner->showMaximized();
    const auto coversOwner = [&] {
        return owner->isMaximized()
            && mask->geometry() == QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    };
    ASSERT_TRUE(waitFor(coversOwner)) << "owner " << owner->geometry().width() << " wide";
    EXPECT_TRUE(waitFor([&] { return inputRegion(*mask).contains(QPoint(0, 0)); }));
    const QPoint farCorner(mask->width() - 1, mask->height() - 1);
    EXPECT_TRUE(inputRegion(*mask).contains(farCorner));

    owner->showNormal();
    // Restoring brings back the inset rectangle and the rounded corners.
    EXPECT_TRUE(waitFor([&] { return mask->geometry() == QRect(110, 110, 380, 280); }));
    EXPECT_TRUE(waitFor([&] { return !inputRegion(*mask).contains(QPoint(0, 0)); }));
}

TEST_F(MaskTest, cut_out_strip_leaves_the_top_to_the_owner_and_a_press_below_is_forwarded)
{
    // With strip height 40, rows 0 to 39 of the mask take no input and row 40 does, so the owner
    // handles presses in the top strip itself.
    owner->setFilterMoveHeight(40);
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(waitFor([&] { return hasOutline(*mask); }));
    const int middle = mask->width() / 2;
    EXPECT_FALSE(inputRegion(*mask).contains(QPoint(middle, 0)));
    EXPECT_FALSE(inputRegion(*mask).contains(QPoint(middle, 39)));
    EXPECT_TRUE(inputRegion(*mask).contains(QPoint(middle, 40)));

    QSignalSpy clicked(mask, &CAbstractMaskWdt::sigWindowClicked);
    // A press below the strip emits one click and reaches the owner at the same coordinates; the
    // release afterwards pairs it.
    QTest::mousePress(mask, Qt::LeftButton, Qt::NoModifier, QPoint(middle, 60));
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_TRUE(waitFor([&] { return !owner->mouse.events.empty(); }));
    EXPECT_EQ(owner->mouse.events.front().type, QEvent::MouseButtonPress);
    EXPECT_EQ(owner->mouse.events.front().pos, QPoint(middle, 60));
    QTest::mouseRelease(mask, Qt::LeftButton, Qt::NoModifier, QPoint(middle, 60));
}

TEST_F(MaskTest, mask_of_a_hidden_owner_is_placed_and_shows_with_the_owner_directly_above_it)
{
    owner->setShadowWidth(kShadow);
    // The mask is created while the owner is hidden: it is placed at once but stays hidden until
    // the owner shows.
    owner->showMask();
    TestMask* const mask = owner->currentMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->isVisible());
    EXPECT_EQ(mask->geometry(), QRect(110, 110, 380, 280));

    showOwner();
    EXPECT_TRUE(mask->isVisible());
    // GW_HWNDNEXT gives the window just below, so this checks that the owner sits directly under
    // the mask.
    EXPECT_EQ(GetWindow(handleOf(*mask), GW_HWNDNEXT), handleOf(*owner));

    owner->hide();
    EXPECT_FALSE(mask->isVisible());
}

TEST_F(MaskTest, activating_the_owner_shows_the_mask_again_above_it)
{
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    // The mask takes activation when shown; it is then hidden and the owner is raised above it to
    // set up the start state.
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == mask; }));
    mask->hide();
    SetWindowPos(handleOf(*mask), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    SetWindowPos(handleOf(*owner), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ASSERT_EQ(GetWindow(handleOf(*owner), GW_HWNDNEXT), handleOf(*mask));

    // Activating the owner is expected to show the mask again and restack it just above the owner.
    owner->activateWindow();
    EXPECT_TRUE(waitFor([&] { return mask->isVisible(); }));
    EXPECT_EQ(GetWindow(handleOf(*mask), GW_HWNDNEXT), handleOf(*owner));
}

TEST_F(MaskTest, mask_reports_its_own_activation)
{
    // The first showMask runs while the owner is hidden; the second, after showing, is expected to
    // activate the mask and emit sigWindowActivated.
    owner->showMask();
    TestMask* const mask = owner->currentMask();
    ASSERT_NE(mask, nullptr);
    QSignalSpy activated(mask, &CAbstractMaskWdt::sigWindowActivated);
    showOwner();
    owner->showMask();
    EXPECT_TRUE(waitFor([&] { return activated.count() > 0 && QApplication::activeWindow() == mask; }));
}

// One forwarded mouse event: its type, button and buttons, and how many sigWindowClicked emissions
// it should cause.
struct ForwardCase {
    const char* name;
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    int clickSignals;
};

// Gives gtest a readable value in failure output instead of raw bytes.
void PrintTo(const ForwardCase& c, std::ostream* os)
{
    *os << c.name;
}

class MaskForwardingTest : public MaskTest, public ::testing::WithParamInterface<ForwardCase>
{
};

TEST_P(MaskForwardingTest, forwards_to_the_owner_at_mask_coordinates_with_the_cursor_position)
{
    const ForwardCase c = GetParam();
    owner->setShadowWidth(kShadow);
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    QSignalSpy clicked(mask, &CAbstractMaskWdt::sigWindowClicked);
    const QPoint cursor(333, 222);
    QCursor::setPos(cursor);
    // Starts the owner transparent for mouse input; forwarding is expected to clear this so the
    // owner can receive the event.
    owner->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    owner->mouse.events.clear();

    // The event's own global position is deliberately unlike the cursor position set above, so the
    // test can tell which one is forwarded.
    QMouseEvent event(c.type, QPoint(5, 5), mask->mapToGlobal(QPoint(5, 5)), c.button, c.buttons,
                      Qt::ShiftModifier);
    QApplication::sendEvent(mask, &event);

    EXPECT_FALSE(owner->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(clicked.count(), c.clickSignals);
    // Posted, not sent: the owner sees it only in a later pass of the event loop.
    EXPECT_TRUE(owner->mouse.events.empty());
    ASSERT_TRUE(waitFor([&] { return !owner->mouse.events.empty(); }));
    const covertest::ReceivedMouseEvent& received = owner->mouse.events.front();
    EXPECT_EQ(received.type, c.type);
    EXPECT_EQ(received.pos, QPoint(5, 5));
    // The forwarded global position is the cursor's, not the one in the original event, while the
    // local position keeps the mask's coordinates.
    EXPECT_EQ(received.globalPos, cursor);
    EXPECT_EQ(received.button, c.button);
    EXPECT_EQ(received.buttons, c.buttons);
    EXPECT_EQ(received.modifiers, Qt::ShiftModifier);
}

// Only press and double click emit a click; release and move are forwarded without one.
INSTANTIATE_TEST_SUITE_P(
    MouseEvents, MaskForwardingTest,
    ::testing::Values(ForwardCase{"press", QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 1},
                      ForwardCase{"release", QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 0},
                      ForwardCase{"move", QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 0},
                      // Qt's default double-click handler passes it to mousePressEvent.
                      ForwardCase{"double_click", QEvent::MouseButtonDblClick, Qt::RightButton,
                                  Qt::RightButton, 1}),
    [](const ::testing::TestParamInfo<ForwardCase>& info) { return std::string(info.param.name); });

TEST_F(MaskTest, border_radius_set_on_the_owner_shows_at_the_next_repaint)
{
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(waitFor([&] { return hasOutline(*mask); }));
    ASSERT_TRUE(inputRegion(*mask).contains(QPoint(0, 0)));

    // The mask sees the new radius at once, but its input region changes only after the next
    // repaint.
    owner->setBorderRadius(30);
    EXPECT_EQ(mask->getBorderRadius(), 30);
    EXPECT_TRUE(inputRegion(*mask).contains(QPoint(0, 0)));

    mask->update();
    // After the repaint, radius 30 cuts off (0, 0) but keeps (30, 30).
    EXPECT_TRUE(waitFor([&] { return !inputRegion(*mask).contains(QPoint(0, 0)); }));
    EXPECT_TRUE(inputRegion(*mask).contains(QPoint(30, 30)));
}

TEST_F(MaskTest, settings_given_to_the_owner_reach_the_mask_at_its_next_placement)
{
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->geometry(), kOwnerGeometry);

    // A new shadow width leaves the mask where it is until the next placement; moving the owner to
    // (120, 100) then gives (130, 110, 380, 280).
    owner->setShadowWidth(kShadow);
    EXPECT_EQ(mask->geometry(), kOwnerGeometry);
    owner->move(120, 100);
    EXPECT_TRUE(waitFor([&] { return mask->geometry() == QRect(130, 110, 380, 280); }));
}

TEST_F(MaskTest, close_hands_the_mask_to_the_event_loop_and_a_later_show_creates_a_new_one)
{
    TestMask* const first = showMaskOverVisibleOwner();
    ASSERT_NE(first, nullptr);
    const QPointer<TestMask> watched(first);

    // closeMask clears the pointer at once but leaves deletion to the event loop; the second call
    // with no mask is expected to do nothing.
    owner->closeMask();
    EXPECT_EQ(owner->currentMask(), nullptr);
    EXPECT_FALSE(watched.isNull());
    owner->closeMask();
    EXPECT_TRUE(waitFor([&] { return watched.isNull(); }));

    // With the old mask gone, showMask calls the hook again, making two calls in total.
    owner->showMask();
    EXPECT_EQ(owner->hookCalls, 2);
    EXPECT_NE(owner->currentMask(), nullptr);
}

TEST_F(MaskTest, second_show_reuses_the_mask_and_places_it_again)
{
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    // The mask is moved away by hand; showing again is expected to reuse it without calling the
    // hook and to restore its place.
    mask->move(0, 0);
    owner->showMask();
    EXPECT_EQ(owner->hookCalls, 1);
    EXPECT_EQ(owner->currentMask(), mask);
    EXPECT_EQ(mask->geometry(), kOwnerGeometry);
}

TEST_F(MaskTest, owner_without_a_mask_hook_shows_nothing)
{
    // Built with createsMask false, so the hook runs but leaves the mask pointer null.
    const auto plain = std::make_unique<MaskedWindow>(false);
    plain->show();
    plain->showMask();
    EXPECT_EQ(plain->hookCalls, 1);
    EXPECT_EQ(plain->currentMask(), nullptr);
    EXPECT_TRUE(plain->findChildren<CAbstractMaskWdt*>().isEmpty());
}

TEST_F(MaskTest, deleting_the_owner_deletes_its_mask)
{
    const QPointer<TestMask> mask(showMaskOverVisibleOwner());
    ASSERT_FALSE(mask.isNull());
    // The mask is a child of the owner, so deleting the owner deletes it at once.
    owner.reset();
    EXPECT_TRUE(mask.isNull());
}

TEST_F(MaskTest, meta_object_names_the_mask_and_casts_to_its_ability_part)
{
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(CAbstractMaskWdt::staticMetaObject.className(), "CAbstractMaskWdt");
    EXPECT_EQ(mask->qt_metacast("CAbstractMaskAbility"), static_cast<CAbstractMaskAbility*>(mask));
    // The ability subobject sits at a different address from the widget, so this checks that the
    // cast adjusts the pointer rather than returning the widget itself.
    EXPECT_NE(static_cast<void*>(static_cast<CAbstractMaskAbility*>(mask)), static_cast<void*>(mask));
}

enum class StackOp { ResetZOrder, SetTopMost, SetNoTopMost, SetStackUnder };

// Expected outcome of one stacking operation: whether the mask ends up topmost and whether it sits
// directly under the other window.
struct StackCase {
    const char* name;
    StackOp op;
    bool maskTopmost;
    bool maskBelowOther;
};

void PrintTo(const StackCase& c, std::ostream* os)
{
    *os << c.name;
}

class MaskStackingTest : public MaskTest, public ::testing::WithParamInterface<StackCase>
{
protected:
    // Calls the stacking operation named by op; only setStackUnder uses the other window's handle.
    static void apply(CAbstractMaskAbility& ability, StackOp op, HWND other)
    {
        switch (op) {
        case StackOp::ResetZOrder: ability.resetZOrder(); break;
        case StackOp::SetTopMost: ability.setTopMost(); break;
        case StackOp::SetNoTopMost: ability.setNoTopMost(); break;
        case StackOp::SetStackUnder: ability.setStackUnder(other); break;
        }
    }
};

TEST_P(MaskStackingTest, puts_the_owner_directly_below_the_mask)
{
    const StackCase c = GetParam();
    TestMask* const mask = showMaskOverVisibleOwner();
    ASSERT_NE(mask, nullptr);
    QWidget other;
    other.setGeometry(0, 0, 50, 50);
    other.show();
    const HWND otherHandle = handleOf(other);
    // Start state: the other window on top, the owner directly under it, and the mask topmost and
    // shown.
    SetWindowPos(otherHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    SetWindowPos(handleOf(*owner), otherHandle, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    // The mask starts topmost so that letting go of it shows.
    SetWindowPos(handleOf(*mask), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    const QRect maskBefore = mask->geometry();

    apply(*mask, c.op, otherHandle);

    // Every operation is expected to leave the owner directly below the mask and the mask's
    // geometry and visibility unchanged.
    EXPECT_EQ(GetWindow(handleOf(*mask), GW_HWNDNEXT), handleOf(*owner));
    EXPECT_EQ((GetWindowLongPtr(handleOf(*mask), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.maskTopmost);
    if (c.maskBelowOther) {
        EXPECT_EQ(GetWindow(otherHandle, GW_HWNDNEXT), handleOf(*mask));
    }
    EXPECT_EQ(mask->geometry(), maskBefore);
    EXPECT_TRUE(mask->isVisible());
}

// Reset and setTopMost keep the topmost flag; setNoTopMost and setStackUnder clear it, and
// setStackUnder also places the mask right under the other window.
INSTANTIATE_TEST_SUITE_P(
    Operations, MaskStackingTest,
    ::testing::Values(StackCase{"reset_z_order", StackOp::ResetZOrder, true, false},
                      StackCase{"set_top_most", StackOp::SetTopMost, true, false},
                      StackCase{"set_no_top_most", StackOp::SetNoTopMost, false, false},
                      StackCase{"set_stack_under", StackOp::SetStackUnder, false, true}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

TEST_F(MaskTest, stacking_without_a_mask_leaves_every_window_in_place)
{
    showOwner();
    QWidget other;
    other.setGeometry(0, 0, 50, 50);
    other.show();
    const HWND otherHandle = handleOf(other);
    SetWindowPos(otherHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    SetWindowPos(handleOf(*owner), otherHandle, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);

    // An ability with a null mask; each of the four operations is expected to leave the owner
    // under the other window and not topmost.
    CAbstractMaskAbility maskless(owner.get(), nullptr);
    maskless.resetZOrder();
    maskless.setTopMost();
    maskless.setNoTopMost();
    maskless.setStackUnder(otherHandle);

    EXPECT_EQ(GetWindow(otherHandle, GW_HWNDNEXT), handleOf(*owner));
    EXPECT_EQ(GetWindowLongPtr(handleOf(*owner), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}
