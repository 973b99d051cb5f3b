/*
 * A plain QWidget that passes each mouse, enter, leave, resize and change event to the
 * CBaseWindowAbility it inherits, and then lets QWidget handle the event. Nothing else is
 * overridden, so other events reach QWidget untouched.
 */
#include "CBaseWdt.h"

// The ability is handed this widget as the window it moves, resizes and shakes.
CBaseWdt::CBaseWdt(QWidget* parent)
    : QWidget(parent)
    , CBaseWindowAbility(this)
{
}

CBaseWdt::~CBaseWdt() = default;

// The ability sees every event before Qt's own handling of it.
void CBaseWdt::mousePressEvent(QMouseEvent* event)
{
    handleMousePressEvent(event);
    QWidget::mousePressEvent(event);
}

void CBaseWdt::mouseReleaseEvent(QMouseEvent* event)
{
    handleMouseReleaseEvent(event);
    QWidget::mouseReleaseEvent(event);
}

void CBaseWdt::mouseDoubleClickEvent(QMouseEvent* event)
{
    handleMouseDoubleClickEvent(event);
    QWidget::mouseDoubleClickEvent(event);
}

void CBaseWdt::mouseMoveEvent(QMouseEvent* event)
{
    handleMouseMoveEvent(event);
    QWidget::mouseMoveEvent(event);
}

void CBaseWdt::enterEvent(QEvent* event)
{
    handleEnterEvent(event);
    QWidget::enterEvent(event);
}

void CBaseWdt::leaveEvent(QEvent* event)
{
    handleLeaveEvent(event);
    QWidget::leaveEvent(event);
}

void CBaseWdt::resizeEvent(QResizeEvent* event)
{
    handleResizeEvent(event);
    QWidget::resizeEvent(event);
}

void CBaseWdt::changeEvent(QEvent* event)
{
    handleChangeEvent(event);
    QWidget::changeEvent(event);
}
