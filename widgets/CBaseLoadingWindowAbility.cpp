/*
 * Creates the loading overlay on demand through the virtual createLoadingMovieWdt, hands it the
 * stored filter height and radius, shows it and places it over the owner, inset by the shadow
 * width. stopLoading deletes the overlay at once. The owner must call moveOrResizeLoadingWdt on
 * each move and resize to keep the overlay in place.
 */
#include "CBaseLoadingWindowAbility.h"

#include "CBaseLoadingMovieWdt.h"

CBaseLoadingWindowAbility::CBaseLoadingWindowAbility(QWidget* owner)
    : owner(owner)
{
}

CBaseLoadingWindowAbility::~CBaseLoadingWindowAbility()
{
    // Qualified, so the base version runs; during destruction a subclass override would not be
    // reached anyway.
    CBaseLoadingWindowAbility::stopLoading();
}

void CBaseLoadingWindowAbility::showLoading()
{
    // The base createLoadingMovieWdt does nothing, so without an override overlay stays null.
    if (!overlay)
        createLoadingMovieWdt();
    if (overlay) {
        overlay->setFilterMoveHeight(filterMoveHeight);
        overlay->setBorderRadius(borderRadius);
        // Shown whatever the owner's visibility, and never activated.
        overlay->show();
    }
    // This runs even when no overlay was created, and the placement then returns at its own null
    // check.
    moveOrResizeLoadingWdt();
}

void CBaseLoadingWindowAbility::stopLoading()
{
    if (!overlay)
        return;
    // The overlay is deleted immediately, unlike the mask's deleteLater, and the pointer is
    // cleared so the destructor's call does nothing.
    delete overlay;
    overlay = nullptr;
}

void CBaseLoadingWindowAbility::setShadowWidth(int width)
{
    // The shadow width is only stored, and it takes effect at the next placement.
    shadowWidth = width;
}

void CBaseLoadingWindowAbility::setFilterMoveHeight(int height)
{
    filterMoveHeight = height;
    if (overlay)
        overlay->setFilterMoveHeight(height);
}

void CBaseLoadingWindowAbility::setBorderRadius(int radius)
{
    borderRadius = radius;
    if (overlay)
        overlay->setBorderRadius(radius);
}

void CBaseLoadingWindowAbility::moveOrResizeLoadingWdt()
{
    if (!owner || !overlay)
        return;
    // The margin holds in every window state of the owner, maximised included.
    overlay->setFixedSize(owner->width() - 2 * shadowWidth, owner->height() - 2 * shadowWidth);
    const QPoint topLeft = owner->mapToGlobal(QPoint(0, 0)) + QPoint(shadowWidth, shadowWidth);
    overlay->setGeometry(topLeft.x(), topLeft.y(), overlay->width(), overlay->height());
}

void CBaseLoadingWindowAbility::createLoadingMovieWdt()
{
}
