/*
 * Builds a main window that hands each of its mouse, enter, leave, resize and change events to the
 * matching handler of CBaseWindowAbility before Qt's default handling. The ability is constructed
 * with this window, so its dragging, resizing and maximising act on the main window itself.
 */
#include "CBaseMainWindow.h"

CBaseMainWindow::CBaseMainWindow(QWidget* parent)
    : QMainWindow(parent)
    , CBaseWindowAbility(this)
{
}

// The defaulted destructor is declared here and defined out of line.
CBaseMainWindow::~CBaseMainWindow() = default;

// The ability sees every event before Qt's own handling of it.
void CBaseMainWindow::mousePressEvent(QMouseEvent* event)
{
    handleMousePressEvent(event);
    // The ability records the press before Qt handles it, so the moves that follow can use that
    // press.
    QWidget::mousePressEvent(event);
}

void CBaseMainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    handleMouseReleaseEvent(event);
    QWidget::mouseReleaseEvent(event);
}

void CBaseMainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    handleMouseDoubleClickEvent(event);
    QWidget::mouseDoubleClickEvent(event);
}

void CBaseMainWindow::mouseMoveEvent(QMouseEvent* event)
{
    handleMouseMoveEvent(event);
    QWidget::mouseMoveEvent(event);
}

void CBaseMainWindow::enterEvent(QEvent* event)
{
    handleEnterEvent(event);
    QWidget::enterEvent(event);
}

void CBaseMainWindow::leaveEvent(QEvent* event)
{
    handleLeaveEvent(event);
    QWidget::leaveEvent(event);
}

void CBaseMainWindow::resizeEvent(QResizeEvent* event)
{
    handleResizeEvent(event);
    // The ability sees the new size before the base resize handler runs.
    QWidget::resizeEvent(event);
}

void CBaseMainWindow::changeEvent(QEvent* event)
{
    handleChangeEvent(event);
    // Window-state changes reach the ability before Qt's handler.
    QWidget::changeEvent(event);
}
