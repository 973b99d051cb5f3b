/*
 * Builds a dialog that watches its own events so that every move or resize re-places its loading
 * overlay. Because createLoadingMovieWdt here makes nothing, showLoading shows no overlay unless a
 * subclass overrides it.
 */
#include "CBaseLoadingDlg.h"

#include <QEvent>

CBaseLoadingDlg::CBaseLoadingDlg(QWidget* parent)
    : CBaseDlg(parent), CBaseLoadingWindowAbility(this)
{
    // The dialog filters its own events so that eventFilter sees its moves and resizes.
    installEventFilter(this);
}

CBaseLoadingDlg::~CBaseLoadingDlg() = default;

bool CBaseLoadingDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The ability's own placement, not an override (that serves showLoading only).
    if (watched == this && (type == QEvent::Move || type == QEvent::Resize))
        CBaseLoadingWindowAbility::moveOrResizeLoadingWdt();
    // The dialog's result is returned, so the move and resize events still reach their handlers.
    return QDialog::eventFilter(watched, event);
}

void CBaseLoadingDlg::createLoadingMovieWdt()
{
}
