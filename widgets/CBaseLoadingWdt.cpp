/*
 * Builds a plain window that watches its own events so that every move or resize re-places its
 * loading overlay. Because createLoadingMovieWdt here makes nothing, showLoading shows no overlay
 * unless a subclass overrides it.
 */
#include "CBaseLoadingWdt.h"

#include <QEvent>

CBaseLoadingWdt::CBaseLoadingWdt(QWidget* parent)
    : CBaseWdt(parent), CBaseLoadingWindowAbility(this)
{
    // The window filters its own events so that eventFilter sees its moves and resizes.
    installEventFilter(this);
}

CBaseLoadingWdt::~CBaseLoadingWdt() = default;

bool CBaseLoadingWdt::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The ability's own placement, not an override (that serves showLoading only).
    if (watched == this && (type == QEvent::Move || type == QEvent::Resize))
        CBaseLoadingWindowAbility::moveOrResizeLoadingWdt();
    // QObject's default result is false, so no event is consumed.
    return QObject::eventFilter(watched, event);
}

void CBaseLoadingWdt::createLoadingMovieWdt()
{
}
