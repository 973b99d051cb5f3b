/*
 * Builds a main window that watches its own events so that every move or resize re-places its
 * loading overlay. Because createLoadingMovieWdt here makes nothing, showLoading shows no overlay
 * unless a subclass overrides it.
 */
#include "CBaseLoadingMainWindow.h"

#include <QEvent>

CBaseLoadingMainWindow::CBaseLoadingMainWindow(QWidget* parent)
    : CBaseMainWindow(parent), CBaseLoadingWindowAbility(this)
{
    // The window filters its own events so that eventFilter sees its moves and resizes.
    installEventFilter(this);
}

CBaseLoadingMainWindow::~CBaseLoadingMainWindow() = default;

bool CBaseLoadingMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The ability's own placement, not an override (that serves showLoading only).
    if (watched == this && (type == QEvent::Move || type == QEvent::Resize))
        CBaseLoadingWindowAbility::moveOrResizeLoadingWdt();
    // QObject's default result is false, so no event is consumed and the move and resize events
    // still reach the window's handlers.
    return QObject::eventFilter(watched, event);
}

void CBaseLoadingMainWindow::createLoadingMovieWdt()
{
}
