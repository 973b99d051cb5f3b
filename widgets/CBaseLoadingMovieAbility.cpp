/*
 * Paints the loading overlay's outline with the stored radius and filter height, and passes mouse
 * events on the overlay through to its owner. Both values are only stored by the setters and are
 * read on the next paint. The overlay is never positioned here; its owner places it.
 */
#include "CBaseLoadingMovieAbility.h"

#include "CoverWindowSupport.h"

CBaseLoadingMovieAbility::CBaseLoadingMovieAbility(QWidget* owner, QWidget* overlay)
    : owner(owner), overlay(overlay)
{
}

void CBaseLoadingMovieAbility::handlePaintEvent(QPaintEvent*)
{
    if (!overlay)
        return;
    // Unlike a mask, the corners stay rounded in every window state of the owner.
    CoverWindowSupport::paintOutline(overlay, borderRadius, filterMoveHeight);
}

void CBaseLoadingMovieAbility::handleMouseEvent(QMouseEvent* event)
{
    // The owner is both the source window given to the shared helper and the target of the
    // forwarded mouse event.
    transMouseEvent(owner, event);
}

void CBaseLoadingMovieAbility::transMouseEvent(QWidget* target, QMouseEvent* event)
{
    // The shared helper is the same one the mask uses, so both overlay kinds forward the mouse in
    // the same way.
    CoverWindowSupport::forwardMouseEvent(owner, target, event);
}

void CBaseLoadingMovieAbility::setFilterMoveHeight(int height)
{
    filterMoveHeight = height;
}

void CBaseLoadingMovieAbility::setBorderRadius(int radius)
{
    borderRadius = radius;
}
