/*
 * Checks CAbstractTitleBar on an owner window through small subclasses that create the parts the
 * base class works with. The maximize, minimize and close buttons act on the owner, and the
 * maximize button's checked state and tooltip follow the owner's state however it changes.
 * sigClose is emitted when the owner is asked to close. Flags choose which parts are shown, and
 * margins and spacing go to the bar's layout. Subclasses have to create their parts before calling
 * initConnect, and parts they leave out are skipped.
 */
#include "CAbstractTitleBar.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Tooltips the maximize button shows while the owner is normal and while it is maximised.
const QString kMaximizeTip = QStringLiteral("最大化");
const QString kRestoreTip = QStringLiteral("向下还原");
const QRect kOwnerGeometry(100, 80, 400, 300);
const QRect kScreenRect(0, 0, 800, 600);

// What a client's title bar does: create the parts, lay them out, connect once.
class TestTitleBar : public CAbstractTitleBar
{
public:
    explicit TestTitleBar(QWidget* owner, bool checkableMaximize = true)
        : CAbstractTitleBar(owner)
    {
        auto* const layout = new QHBoxLayout(this);
        iconWdt = new QLabel(this);
        titleLbl = new QLabel(this);
        minimizedBtn = new QPushButton(QStringLiteral("_"), this);
        maximizedBtn = new QPushButton(QStringLiteral("[]"), this);
        // With a non-checkable button the bar never shows the maximised state on it, as the last
        // tests check.
        maximizedBtn->setCheckable(checkableMaximize);
        closeBtn = new QPushButton(QStringLiteral("x"), this);
        for (QWidget* part : parts()) {
            layout->addWidget(part);
        }
        // Runs only after every part exists, so each button has something to connect.
        initConnect();
    }

    // Same order as the flag bits: value 5 shows the icon and the minimize button, the first and
    // third entries.
    QList<QWidget*> parts() const { return {iconWdt, titleLbl, minimizedBtn, maximizedBtn, closeBtn}; }
    QLabel* title() const { return titleLbl; }
    QAbstractButton* minimizeButton() const { return minimizedBtn; }
    QAbstractButton* maximizeButton() const { return maximizedBtn; }
    QAbstractButton* closeButton() const { return closeBtn; }
};

// A title bar that keeps only some parts and overrides the close slot.
class PartialTitleBar : public CAbstractTitleBar
{
public:
    explicit PartialTitleBar(QWidget* owner)
        : CAbstractTitleBar(owner)
    {
        // No layout, icon, minimize or maximize button is made, and initConnect is left for the
        // test to call.
        titleLbl = new QLabel(this);
        closeBtn = new QPushButton(QStringLiteral("x"), this);
    }

    QAbstractButton* closeButton() const { return closeBtn; }
    QLabel* title() const { return titleLbl; }
    int closeClicks = 0;

protected:
    // Only counts, so a click never closes the owner.
    void slotCloseBtnClicked(bool) override { ++closeClicks; }
};

class RefusingOwner : public QWidget
{
public:
    QSignalSpy* spy = nullptr;
    int closeSignalsBeforeHandling = -1;

protected:
    // Records how many sigClose signals came before the owner saw the close, then refuses it; spy
    // must be set before any close.
    void closeEvent(QCloseEvent* event) override
    {
        closeSignalsBeforeHandling = spy->count();
        event->ignore();
    }
};

class TitleBarOnWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        owner->setWindowFlags(Qt::FramelessWindowHint);
        owner->setGeometry(kOwnerGeometry);
        // The bar is a child of the owner, so the owner deletes it and the raw pointer stays valid
        // only while owner lives.
        bar = new TestTitleBar(owner.get());
        bar->setGeometry(0, 0, 400, 30);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }

    ::testing::AssertionResult ownerReaches(const QRect& geometry)
    {
        if (QTest::qWaitFor([&] { return owner->geometry() == geometry; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "owner geometry did not follow its state";
    }

    std::unique_ptr<QWidget> owner;
    TestTitleBar* bar = nullptr; // owned by owner
};

} // namespace

TEST_F(TitleBarOnWindow, maximize_button_toggles_owner_and_mirrors_its_state)
{
    QAbstractButton* const button = bar->maximizeButton();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(owner->isMaximized());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->toolTip(), kRestoreTip);
    ASSERT_TRUE(ownerReaches(kScreenRect));

    // The second click must bring back the exact geometry from before maximising.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(owner->windowState(), Qt::WindowNoState);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->toolTip(), kMaximizeTip);
    ASSERT_TRUE(ownerReaches(kOwnerGeometry));
}

TEST_F(TitleBarOnWindow, state_changes_from_elsewhere_update_the_maximize_button)
{
    QAbstractButton* const button = bar->maximizeButton();
    // Full screen counts as maximised for the button.
    owner->showFullScreen();
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->toolTip(), kRestoreTip);
    owner->showNormal();
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->toolTip(), kMaximizeTip);
    owner->showMaximized();
    EXPECT_TRUE(button->isChecked());

    // Minimising a maximised window keeps the button as it was.
    owner->setWindowState(owner->windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->toolTip(), kRestoreTip);
}

TEST_F(TitleBarOnWindow, minimize_button_minimizes_owner_and_gives_up_focus)
{
    QAbstractButton* const button = bar->minimizeButton();
    owner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(owner->isMinimized());
    // The minimize button must give up focus after the click.
    EXPECT_FALSE(button->hasFocus());
    EXPECT_FALSE(bar->maximizeButton()->isChecked());
}

TEST_F(TitleBarOnWindow, close_button_closes_owner_and_announces_it)
{
    QSignalSpy closed(bar, &CAbstractTitleBar::sigClose);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // Closing hides the owner, and sigClose fires exactly once.
    EXPECT_FALSE(owner->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(TitleBarOnWindow, flags_choose_the_visible_parts)
{
    // 31 sets all five flags, so all five parts start visible.
    EXPECT_EQ(bar->titleBarFlags(), 31);
    bar->setTitleBarFlags(static_cast<TitleBarFlags>(TitleBarIcon | TitleBarMinimizedBtn));
    EXPECT_EQ(bar->titleBarFlags(), 5);
    const QList<bool> expected{true, false, true, false, false};
    const QList<QWidget*> parts = bar->parts();
    for (int i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(!parts[i]->isHidden(), expected[i]) << "part " << i;
    }
    // All five bits set again shows every part.
    bar->setTitleBarFlags(static_cast<TitleBarFlags>(31));
    for (QWidget* part : parts) {
        EXPECT_FALSE(part->isHidden());
    }
}

TEST_F(TitleBarOnWindow, title_margins_and_spacing_reach_the_layout)
{
    bar->setTitle(QStringLiteral("标题"));
    EXPECT_EQ(bar->title()->text(), QStringLiteral("标题"));
    bar->setTitleBarMargins(QMargins(4, 3, 2, 1));
    bar->setTitleBarSpacing(7);
    // bar->layout() is the QHBoxLayout the subclass made, so the bar changes it in place.
    EXPECT_EQ(bar->layout()->contentsMargins(), QMargins(4, 3, 2, 1));
    EXPECT_EQ(bar->layout()->spacing(), 7);
}

TEST_F(TitleBarOnWindow, style_sheet_paints_the_background)
{
    // The selector names both the subclass and the base class.
    bar->setStyleSheet(QStringLiteral("TestTitleBar, CAbstractTitleBar { background-color: rgb(0, 128, 255); }"));
    // Flags 0 hide every part, so nothing covers the background.
    bar->setTitleBarFlags(static_cast<TitleBarFlags>(0));
    // Seen as part of its window: grabbing the bar alone would fill it from its palette anyway.
    const QImage image = owner->grab().toImage();
    // y 15 is inside the 30-pixel bar, and y 100 is the owner below it.
    EXPECT_EQ(image.pixelColor(200, 15), QColor(0, 128, 255));
    EXPECT_NE(image.pixelColor(200, 100), QColor(0, 128, 255));
}

TEST(CAbstractTitleBar, non_checkable_maximize_button_only_restores)
{
    QWidget owner;
    owner.setWindowFlags(Qt::FramelessWindowHint);
    owner.setGeometry(kOwnerGeometry);
    TestTitleBar* const bar = new TestTitleBar(&owner, false);
    owner.show();
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    // Clicking a non-checkable maximize button while the owner is normal leaves it unchanged.
    EXPECT_EQ(owner.windowState(), Qt::WindowNoState);

    owner.showMaximized();
    // After maximising from elsewhere the button stays unchecked and keeps the maximize tooltip,
    // yet a click restores.
    EXPECT_FALSE(bar->maximizeButton()->isChecked());
    EXPECT_EQ(bar->maximizeButton()->toolTip(), kMaximizeTip);
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    EXPECT_EQ(owner.windowState(), Qt::WindowNoState);
}

TEST(CAbstractTitleBar, close_is_announced_before_the_owner_refuses_it)
{
    RefusingOwner owner;
    // A bare bar with no parts still emits sigClose when its owner closes.
    CAbstractTitleBar* const bar = new CAbstractTitleBar(&owner);
    QSignalSpy closed(bar, &CAbstractTitleBar::sigClose);
    owner.spy = &closed;
    owner.show();
    // close() returns false because the owner ignores the event, yet sigClose has already fired
    // once.
    EXPECT_FALSE(owner.close());
    EXPECT_EQ(owner.closeSignalsBeforeHandling, 1);
    EXPECT_TRUE(owner.isVisible());
}

TEST(CAbstractTitleBar, missing_parts_are_skipped_and_overridden_slots_are_called)
{
    QWidget owner;
    PartialTitleBar* const bar = new PartialTitleBar(&owner);
    bar->setTitleBarFlags(static_cast<TitleBarFlags>(TitleBarCloseBtn));
    // Flags still hide and show the parts that exist and skip the missing ones.
    EXPECT_TRUE(bar->title()->isHidden());
    EXPECT_FALSE(bar->closeButton()->isHidden());
    bar->setTitleBarMargins(QMargins(9, 9, 9, 9));
    bar->setTitleBarSpacing(9);
    // Margins and spacing without a layout are ignored and create no layout.
    EXPECT_EQ(bar->layout(), nullptr);

    // Each call connects again, and the subclass's slot is the one reached.
    bar->initConnect();
    bar->initConnect();
    owner.show();
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // Two initConnect calls give two connections, so one click reaches the override twice, and the
    // owner stays open.
    EXPECT_EQ(bar->closeClicks, 2);
    EXPECT_TRUE(owner.isVisible());
}

TEST(CAbstractTitleBar, without_owner_buttons_only_give_up_focus)
{
    // With no owner the bar is its own window.
    TestTitleBar bar(nullptr);
    QSignalSpy closed(&bar, &CAbstractTitleBar::sigClose);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseClick(bar.maximizeButton(), Qt::LeftButton);
    QTest::mouseClick(bar.minimizeButton(), Qt::LeftButton);
    QTest::mouseClick(bar.closeButton(), Qt::LeftButton);
    // With no owner none of the three buttons changes the bar or emits sigClose.
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.windowState(), Qt::WindowNoState);
    EXPECT_EQ(closed.count(), 0);
}
