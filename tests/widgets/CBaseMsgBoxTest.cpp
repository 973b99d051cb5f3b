/*
 * Exercises the message-box base class through TwoButtonBox, which lays a text label over a row of
 * note, stretch, OK and Cancel. Fixture tests run the box's own modal exec() and act on it from a
 * single-shot timer parented to the box, while spies record finished, accepted and rejected.
 * Results are 1 for accept, 0 for reject and 2 for a close or auto-close. The tests also pin
 * button ownership, remapping, removal, clearing and the order of the meta-object's methods.
 */
#include "CBaseMsgBox.h"
#include "CLoadingBtn.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

// A minimal concrete box: an accept and a reject button beside a spacer and a note, as an application lays them out.
class TwoButtonBox : public CBaseMsgBox
{
    Q_OBJECT
public:
    // btnLayout must point at the row before addLaidOutButton appends to it; the row ends as note,
    // stretch, OK, Cancel, the four items the no-layout test counts.
    explicit TwoButtonBox(QWidget* parent = nullptr)
        : CBaseMsgBox(parent)
    {
        auto* const column = new QVBoxLayout(this);
        column->addWidget(textLabel);
        auto* const row = new QHBoxLayout;
        column->addLayout(row);
        btnLayout = row;
        row->addWidget(note);
        row->addStretch();
        addLaidOutButton(CMsgBox::AcceptButton, QStringLiteral("OK"));
        addLaidOutButton(CMsgBox::RejectButton, QStringLiteral("Cancel"));
    }

    void setTitle(const QString& title) override { setWindowTitle(title); }
    void setText(const QString& text) override { textLabel->setText(text); }

    // Names the button that addButton maps under key, wires its click to slotButtonClicked and
    // appends it to the row; a second call for the same key remaps the key to the new button.
    QPushButton* addLaidOutButton(CMsgBox::StandardButton key, const QString& text)
    {
        QPushButton* const button = addButton(key);
        setButtonText(key, text);
        connect(button, &QPushButton::clicked, this, &TwoButtonBox::slotButtonClicked);
        btnLayout->addWidget(button);
        return button;
    }

    using CBaseMsgBox::addButton;
    using CBaseMsgBox::btnLayout;
    using CBaseMsgBox::clearBtnLayout;
    using CBaseMsgBox::findButtonRole;
    using CBaseMsgBox::removeButton;

    // Counts only calls that go through this override, then runs the base slot, which ends the box
    // with 2.
    void slotClose() override
    {
        ++closeOverrideCalls;
        CBaseMsgBox::slotClose();
    }

    int closeOverrideCalls = 0;
    QLabel* const textLabel = new QLabel(this);
    QLabel* const note = new QLabel(QStringLiteral("note"), this);
};

namespace {

// Each test gets a fresh box and spies connected at construction, so the spies see every finished,
// accepted and rejected emission of that box.
class MessageBox : public ::testing::Test
{
protected:
    // Runs `action` once the box's event loop is running, then the box's exec().
    int execWhile(int afterMs, std::function<void()> action)
    {
        // Parented to the box, the timer drops the action if the box is destroyed first; otherwise
        // the action fires inside the loop that exec() starts.
        QTimer::singleShot(afterMs, &box, std::move(action));
        return box.exec();
    }

    void clickButton(CMsgBox::StandardButton key) { QTest::mouseClick(box.findButton(key), Qt::LeftButton); }

    // Each finished result in emission order, so an Escape followed by an auto-close reads {0, 2}.
    std::vector<int> finishedResults() const
    {
        std::vector<int> results;
        for (const QList<QVariant>& args : finished)
            results.push_back(args.at(0).toInt());
        return results;
    }

    TwoButtonBox box;
    QSignalSpy finished{&box, &QDialog::finished};
    QSignalSpy accepted{&box, &QDialog::accepted};
    QSignalSpy rejected{&box, &QDialog::rejected};
};

// The click at 50 ms beats the 150 ms auto-close; waiting until 250 ms checks that accepting
// cancelled the auto-close rather than letting a finished(2) follow.
TEST_F(MessageBox, accept_click_stops_a_pending_auto_close)
{
    box.setAutoClose(150);
    EXPECT_EQ(execWhile(50, [this] { clickButton(CMsgBox::AcceptButton); }), 1);
    EXPECT_EQ(finishedResults(), std::vector<int>{1});
    EXPECT_EQ(accepted.count(), 1);
    // Long past the auto-close interval: nothing more may arrive.
    QTest::qWait(250);
    EXPECT_EQ(finishedResults(), std::vector<int>{1});
}

TEST_F(MessageBox, reject_click_rejects)
{
    EXPECT_EQ(execWhile(0, [this] { clickButton(CMsgBox::RejectButton); }), 0);
    EXPECT_EQ(finishedResults(), std::vector<int>{0});
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(accepted.count(), 0);
}

TEST_F(MessageBox, auto_close_ends_with_two_and_neither_accepts_nor_rejects)
{
    box.setAutoClose(30);
    EXPECT_EQ(box.exec(), 2);
    EXPECT_EQ(finishedResults(), std::vector<int>{2});
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_FALSE(box.isVisible());
}

// A zero count shows that auto-close ends the box without going through the overridden slotClose.
TEST_F(MessageBox, auto_close_bypasses_an_override_of_the_close_slot)
{
    box.setAutoClose(0);
    EXPECT_EQ(box.exec(), 2);
    EXPECT_EQ(box.closeOverrideCalls, 0);
}

// The close is replaced at 60 ms with a 150 ms interval, so it comes near 210 ms; a surviving
// first timer would end exec() near 100 ms, and an interval counted from the first call would end
// it near 150 ms, so elapsed >= 200 rules out both.
TEST_F(MessageBox, second_auto_close_replaces_the_first_and_counts_from_its_own_call)
{
    box.setAutoClose(100);
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(60, &box, [this] { box.setAutoClose(150); });
    EXPECT_EQ(box.exec(), 2);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(finishedResults(), std::vector<int>{2});
}

TEST_F(MessageBox, plain_close_reports_finished_two_but_returns_zero)
{
    EXPECT_EQ(execWhile(0, [this] { box.close(); }), 0);
    EXPECT_EQ(finishedResults(), std::vector<int>{2});
    EXPECT_EQ(rejected.count(), 0);
}

// Escape takes QDialog's reject path, so exec() returns 0, but the auto-close timer keeps running
// and at 150 ms adds finished(2), leaving result() at 2.
TEST_F(MessageBox, escape_rejects_through_the_dialog_and_leaves_auto_close_running)
{
    box.setAutoClose(150);
    EXPECT_EQ(execWhile(20, [this] { QTest::keyClick(&box, Qt::Key_Escape); }), 0);
    EXPECT_EQ(finishedResults(), std::vector<int>{0});
    EXPECT_EQ(rejected.count(), 1);

    QTRY_COMPARE(finishedResults(), (std::vector<int>{0, 2}));
    EXPECT_EQ(box.result(), 2);
}

// Once a result is set, showing the box again and closing it adds no finished emission.
TEST_F(MessageBox, close_after_a_result_reports_nothing_more)
{
    EXPECT_EQ(execWhile(0, [this] { box.slotAccepted(); }), 1);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.close();
    EXPECT_EQ(finishedResults(), std::vector<int>{1});
}

// Each slot ends its own exec() with 0, 2 or 1; only the direct slotClose call passes through the
// override.
TEST_F(MessageBox, slots_end_the_box_each_their_own_way)
{
    EXPECT_EQ(execWhile(0, [this] { box.slotRejected(); }), 0);
    EXPECT_EQ(execWhile(0, [this] { box.slotClose(); }), 2);
    EXPECT_EQ(execWhile(0, [this] { box.slotAccepted(); }), 1);
    EXPECT_EQ(finishedResults(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(box.closeOverrideCalls, 1);
}

TEST_F(MessageBox, buttons_are_loading_buttons_owned_by_the_box)
{
    for (const CMsgBox::StandardButton key : {CMsgBox::AcceptButton, CMsgBox::RejectButton}) {
        QPushButton* const button = box.findButton(key);
        ASSERT_NE(button, nullptr);
        EXPECT_NE(qobject_cast<CLoadingBtn*>(button), nullptr);
        EXPECT_EQ(button->parent(), &box);
        EXPECT_EQ(box.findButtonRole(button), key);
    }
    EXPECT_EQ(box.findButton(CMsgBox::AcceptButton)->text(), "OK");
    EXPECT_EQ(box.findButton(CMsgBox::NoButton), nullptr);
    EXPECT_EQ(box.findButtonRole(nullptr), CMsgBox::NoButton);
}

// Remapping AcceptButton leaves the first button a live child with no role, so clicking it keeps
// the box open, while clicking the second button accepts with 1.
TEST_F(MessageBox, replaced_button_stays_a_child_and_its_click_does_nothing)
{
    QPushButton* const first = box.findButton(CMsgBox::AcceptButton);
    QPushButton* const second = box.addLaidOutButton(CMsgBox::AcceptButton, QStringLiteral("Yes"));
    EXPECT_EQ(box.findButton(CMsgBox::AcceptButton), second);
    EXPECT_EQ(first->parent(), &box);
    EXPECT_EQ(box.findButtonRole(first), CMsgBox::NoButton);

    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(finished.isEmpty());
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(finishedResults(), std::vector<int>{1});
}

// This button is wired to slotButtonClicked like the others, yet clicking it must leave the box
// open.
TEST_F(MessageBox, button_under_another_key_does_nothing_when_clicked)
{
    QPushButton* const help = box.addLaidOutButton(static_cast<CMsgBox::StandardButton>(16), QStringLiteral("Help"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(finished.isEmpty());
}

// Clearing empties the row, hides everything it held (the note included) and forgets the key map.
// The QPointer shows that the old OK button is hidden but not deleted, and a later button for the
// same key is a new object.
TEST_F(MessageBox, clearing_the_layout_hides_its_widgets_and_empties_the_map)
{
    const QPointer<QPushButton> ok = box.findButton(CMsgBox::AcceptButton);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.clearBtnLayout();

    EXPECT_EQ(box.btnLayout->count(), 0);
    EXPECT_FALSE(box.note->isVisible());
    ASSERT_FALSE(ok.isNull());
    EXPECT_FALSE(ok->isVisible());
    EXPECT_EQ(ok->parent(), &box);
    EXPECT_EQ(box.findButton(CMsgBox::AcceptButton), nullptr);
    EXPECT_EQ(box.findButton(CMsgBox::RejectButton), nullptr);

    QPushButton* const fresh = box.addLaidOutButton(CMsgBox::AcceptButton, QStringLiteral("Done"));
    EXPECT_NE(fresh, ok.data());
    EXPECT_EQ(box.findButton(CMsgBox::AcceptButton), fresh);
}

// With btnLayout null, both the map and the detached row stay as they were: note, stretch, OK and
// Cancel.
TEST_F(MessageBox, clearing_without_a_layout_changes_nothing)
{
    QLayout* const row = box.btnLayout;
    box.btnLayout = nullptr;
    box.clearBtnLayout();
    EXPECT_NE(box.findButton(CMsgBox::AcceptButton), nullptr);
    EXPECT_EQ(row->count(), 4);
}

// Removing, unlike clearing, deletes the button and drops one layout item; removing the same key
// again, or a key that was never mapped, leaves the count unchanged.
TEST_F(MessageBox, removing_a_button_deletes_it_and_takes_it_out_of_the_layout)
{
    const QPointer<QPushButton> cancel = box.findButton(CMsgBox::RejectButton);
    const int itemsBefore = box.btnLayout->count();
    box.removeButton(CMsgBox::RejectButton);
    EXPECT_TRUE(cancel.isNull());
    EXPECT_EQ(box.btnLayout->count(), itemsBefore - 1);
    EXPECT_EQ(box.findButton(CMsgBox::RejectButton), nullptr);

    box.removeButton(CMsgBox::RejectButton);
    box.removeButton(static_cast<CMsgBox::StandardButton>(99));
    EXPECT_EQ(box.btnLayout->count(), itemsBefore - 1);
}

TEST_F(MessageBox, operations_on_missing_keys_and_empty_hooks_change_nothing)
{
    box.setButtonText(static_cast<CMsgBox::StandardButton>(7), QStringLiteral("x"));
    box.setStandardButtons(static_cast<CMsgBox::StandardButton>(3));
    box.setIcon(QPixmap(8, 8));
    EXPECT_EQ(box.findChildren<QPushButton*>().size(), 2);
    EXPECT_EQ(box.findButton(CMsgBox::AcceptButton)->text(), "OK");
    EXPECT_EQ(box.findButton(CMsgBox::RejectButton)->text(), "Cancel");
}

TEST_F(MessageBox, carries_an_identifier)
{
    EXPECT_TRUE(box.getId().isEmpty());
    box.setId(QStringLiteral("update-offer"));
    EXPECT_EQ(box.getId(), "update-offer");
}

// methodOffset skips the inherited methods, so offset + 0 is the first method CBaseMsgBox declares
// itself; exactly six follow, with both signals before the four slots.
TEST(MessageBoxMetaObject, declares_its_signals_then_slots_in_order)
{
    const QMetaObject& meta = CBaseMsgBox::staticMetaObject;
    EXPECT_STREQ(meta.className(), "CBaseMsgBox");
    EXPECT_STREQ(meta.superClass()->className(), "CBaseDlg");
    const char* const expected[] = {"sigAccepted()", "sigRejected()", "slotButtonClicked()",
                                    "slotClose()",   "slotRejected()", "slotAccepted()"};
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(meta.method(meta.methodOffset() + i).methodSignature(), expected[i]);
    EXPECT_EQ(meta.method(meta.methodOffset() + 2).access(), QMetaMethod::Protected);
    EXPECT_EQ(meta.method(meta.methodOffset() + 3).access(), QMetaMethod::Public);
}

} // namespace

#include "CBaseMsgBoxTest.moc"
