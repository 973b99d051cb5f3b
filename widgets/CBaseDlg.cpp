/*
 * Builds a dialog that hands each of its mouse, enter, leave, resize and change events to the
 * matching handler of CBaseWindowAbility before Qt's default handling. The ability is constructed
 * with this dialog as its window, so the moving, resizing and maximising it performs acts on the
 * dialog.
 */
#include "CBaseDlg.h"

CBaseDlg::CBaseDlg(QWidget* parent)
    : QDialog(parent)
    , CBaseWindowAbility(this)
{
}

// The defaulted destructor is declared here and defined out of line.
CBaseDlg::~CBaseDlg() = default;

// The ability sees every event before Qt's own handling of it.
void CBaseDlg::mousePressEvent(QMouseEvent* event)
{
    handleMousePressEvent(event);
    // The ability runs first, so the press it records is in place before Qt handles the event.
    QWidget::mousePressEvent(event);
}

void CBaseDlg::mouseReleaseEvent(QMouseEvent* event)
{
    handleMouseReleaseEvent(event);
    QWidget::mouseReleaseEvent(event);
}

void CBaseDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    handleMouseDoubleClickEvent(event);
    QWidget::mouseDoubleClickEvent(event);
}

void CBaseDlg::mouseMoveEvent(QMouseEvent* event)
{
    handleMouseMoveEvent(event);
    QWidget::mouseMoveEvent(event);
}

void CBaseDlg::enterEvent(QEvent* event)
{
    handleEnterEvent(event);
    QWidget::enterEvent(event);
}

void CBaseDlg::leaveEvent(QEvent* event)
{
    handleLeaveEvent(event);
    QWidget::leaveEvent(event);
}

void CBaseDlg::resizeEvent(QResizeEvent* event)
{
    handleResizeEvent(event);
    // Resizing continues to QDialog's handler after the ability has seen the new size.
    QDialog::resizeEvent(event);
}

void CBaseDlg::changeEvent(QEvent* event)
{
    handleChangeEvent(event);
    // Window-state changes reach the ability before Qt's handler.
    QWidget::changeEvent(event);
}
