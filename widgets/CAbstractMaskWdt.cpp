/*
 * Makes the mask follow its owner through one event filter installed on both the owner and itself.
 * The owner's move and resize events re-place the mask. Its show and hide events are mirrored. Its
 * activation and input-method queries restack the owner under the mask, and its state changes
 * repaint the mask. The mask's own activation emits sigWindowActivated. Mouse events are first
 * handed to the owner through the ability and then to Qt, and painting draws the outline before
 * Qt's own paint.
 */
#include "CAbstractMaskWdt.h"

#include <QEvent>

CAbstractMaskWdt::CAbstractMaskWdt(QWidget* owner)
    : QWidget(owner, Qt::WindowFlags()), CAbstractMaskAbility(owner, this)
{
    // The owner's events reach followOwner through this filter. The filter on the mask itself
    // catches its WindowActivate.
    if (owner)
        owner->installEventFilter(this);
    installEventFilter(this);
}

bool CAbstractMaskWdt::eventFilter(QObject* watched, QEvent* event)
{
    // This is the owner given to the QWidget constructor, unless the mask has been reparented
    // since.
    QWidget* const parent = parentWidget();
    if (parent && watched == parent)
        followOwner(event);
    else if (watched == this && event->type() == QEvent::WindowActivate)
        emit sigWindowActivated();
    // The base filter returns false, so no event is consumed and the owner handles every event as
    // usual.
    return QObject::eventFilter(watched, event);
}

void CAbstractMaskWdt::followOwner(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        adjustPosAndSize();
        break;
    case QEvent::Show:
        setVisible(true);
        resetZOrder();
        break;
    case QEvent::Hide:
        setVisible(false);
        break;
    case QEvent::WindowActivate:
        // The visibility test keeps an activation from bringing the mask up over an owner that is
        // hidden.
        if (parentWidget()->isVisible()) {
            show();
            resetZOrder();
        }
        break;
    case QEvent::WindowStateChange:
        // The outline's corners depend on the owner's state.
        update();
        break;
    case QEvent::InputMethodQuery:
        resetZOrder();
        break;
    default:
        break;
    }
}

void CAbstractMaskWdt::mousePressEvent(QMouseEvent* event)
{
    handleMouseEvent(event);
    QWidget::mousePressEvent(event);
    emit sigWindowClicked();
}

void CAbstractMaskWdt::mouseReleaseEvent(QMouseEvent* event)
{
    handleMouseEvent(event);
    QWidget::mouseReleaseEvent(event);
}

void CAbstractMaskWdt::mouseMoveEvent(QMouseEvent* event)
{
    handleMouseEvent(event);
    QWidget::mouseMoveEvent(event);
}

void CAbstractMaskWdt::paintEvent(QPaintEvent* event)
{
    handlePaintEvent(event);
    QWidget::paintEvent(event);
}
