/*
 * Turns title-bar button clicks into changes of the owner window's state and mirrors the owner's
 * state back onto the maximise button. A filter on the owner picks up its state changes and its
 * close. The subclass creates the parts; setTitleBarFlags shows or hides them by bit, and
 * initConnect wires whichever buttons exist to the virtual slots. Every part pointer is checked
 * before use, so a subclass may leave any part out.
 */
#include "CAbstractTitleBar.h"

#include "WidgetUtil.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLayout>

namespace {

const QString kMaximizeTip = QStringLiteral("最大化");
const QString kRestoreTip = QStringLiteral("向下还原");

// A part that is still null is skipped. Parts created after a call to setTitleBarFlags are not
// updated until the next call.
void setPartVisible(QWidget* part, int flags, int bit)
{
    if (part) {
        part->setVisible((flags & bit) != 0);
    }
}

} // namespace

CAbstractTitleBar::CAbstractTitleBar(QWidget* owner)
    : QWidget(owner)
    , owner(owner)
{
    // The filter lets eventFilter see the owner's WindowStateChange and Close events.
    if (owner) {
        owner->installEventFilter(this);
    }
}

CAbstractTitleBar::~CAbstractTitleBar() = default;

void CAbstractTitleBar::setTitle(const QString& title)
{
    if (titleLbl) {
        titleLbl->setText(title);
    }
}

void CAbstractTitleBar::setTitleBarMargins(const QMargins& margins)
{
    if (layout()) {
        layout()->setContentsMargins(margins);
    }
}

void CAbstractTitleBar::setTitleBarSpacing(const int& spacing)
{
    if (layout()) {
        layout()->setSpacing(spacing);
    }
}

void CAbstractTitleBar::setTitleBarFlags(const TitleBarFlags& flags)
{
    // The flags are stored before the parts are updated, so titleBarFlags returns them even for
    // parts that do not exist yet.
    this->flags = flags;
    setPartVisible(iconWdt, flags, TitleBarIcon);
    setPartVisible(titleLbl, flags, TitleBarTitle);
    setPartVisible(minimizedBtn, flags, TitleBarMinimizedBtn);
    setPartVisible(maximizedBtn, flags, TitleBarMaximizedBtn);
    setPartVisible(closeBtn, flags, TitleBarCloseBtn);
}

TitleBarFlags CAbstractTitleBar::titleBarFlags() const
{
    return flags;
}

void CAbstractTitleBar::initConnect()
{
    // Connected by signature so that a subclass's override of a slot is the one called.
    if (minimizedBtn) {
        connect(minimizedBtn, SIGNAL(clicked(bool)), this, SLOT(slotMinimizedBtnClicked(bool)));
    }
    if (maximizedBtn) {
        connect(maximizedBtn, SIGNAL(clicked(bool)), this, SLOT(slotMaximizedBtnClicked(bool)));
    }
    if (closeBtn) {
        connect(closeBtn, SIGNAL(clicked(bool)), this, SLOT(slotCloseBtnClicked(bool)));
    }
}

void CAbstractTitleBar::slotMinimizedBtnClicked(bool /*checked*/)
{
    if (minimizedBtn) {
        minimizedBtn->clearFocus();
    }
    if (owner) {
        owner->showMinimized();
        // setWindowState replaces the whole state, so after this the owner's state is exactly
        // WindowMinimized.
        owner->setWindowState(Qt::WindowMinimized);
    }
}

void CAbstractTitleBar::slotMaximizedBtnClicked(bool checked)
{
    if (maximizedBtn) {
        maximizedBtn->clearFocus();
    }
    if (!owner) {
        return;
    }
    // checked is the button's new checked state: true maximises and false restores the normal
    // size.
    if (checked) {
        owner->showMaximized();
        owner->setWindowState(Qt::WindowMaximized);
    } else {
        owner->showNormal();
        owner->setWindowState(Qt::WindowNoState);
    }
}

void CAbstractTitleBar::slotCloseBtnClicked(bool /*checked*/)
{
    if (closeBtn) {
        closeBtn->clearFocus();
    }
    if (owner) {
        owner->close();
    }
}

void CAbstractTitleBar::onMinimized()
{
}

void CAbstractTitleBar::onMaximized()
{
    if (!maximizedBtn) {
        return;
    }
    maximizedBtn->setChecked(true);
    // On a checkable button this reads true and gives the restore tip. A non-checkable button
    // ignores setChecked and keeps the maximise tip.
    maximizedBtn->setToolTip(maximizedBtn->isChecked() ? kRestoreTip : kMaximizeTip);
}

void CAbstractTitleBar::onClose()
{
    // sigClose is emitted while the owner's Close event is being filtered, before the owner has
    // handled that event.
    emit sigClose();
}

void CAbstractTitleBar::handleOwnerStateChange()
{
    // owner is non-null here, because eventFilter calls this only after checking it.
    const Qt::WindowStates state = owner->windowState();
    // Maximised is tested first: a minimised maximised window still counts as maximised.
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        onMaximized();
    } else if (state & Qt::WindowMinimized) {
        onMinimized();
    } else if (state == Qt::WindowNoState && maximizedBtn) {
        maximizedBtn->setChecked(false);
        maximizedBtn->setToolTip(kMaximizeTip);
    }
}

bool CAbstractTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (owner && watched == owner) {
        if (event->type() == QEvent::WindowStateChange) {
            handleOwnerStateChange();
        } else if (event->type() == QEvent::Close) {
            onClose();
        }
    }
    // The base result is returned, so the owner's events are never consumed here.
    return QWidget::eventFilter(watched, event);
}

void CAbstractTitleBar::paintEvent(QPaintEvent* /*event*/)
{
    // The drawPrimitive call is what lets style sheets paint the title bar's background.
    WidgetUtil::drawPrimitive(this);
}
