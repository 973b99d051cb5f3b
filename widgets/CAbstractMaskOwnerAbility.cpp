/*
 * Creates the owner's mask window on demand through the virtual createMaskWdt, hands it the stored
 * filter height, shadow width and radius, and shows it when the owner is visible. closeMask
 * schedules the mask for deletion. Each setter stores its value and forwards it to a live mask, so
 * values set before showMask still reach a mask created later.
 */
#include "CAbstractMaskOwnerAbility.h"

#include "CAbstractMaskWdt.h"

CAbstractMaskOwnerAbility::CAbstractMaskOwnerAbility(QWidget* owner)
    : owner(owner)
{
}

CAbstractMaskOwnerAbility::~CAbstractMaskOwnerAbility()
{
    // Qualified, so the base version runs; during destruction a subclass override would not be
    // reached anyway.
    CAbstractMaskOwnerAbility::closeMask();
}

void CAbstractMaskOwnerAbility::showMask()
{
    // The base createMaskWdt does nothing, so without an override mask stays null and the next
    // check returns.
    if (!mask)
        createMaskWdt();
    if (!mask)
        return;
    mask->setFilterMoveHeight(filterMoveHeight);
    mask->setShadowWidth(shadowWidth);
    mask->setBorderRadius(borderRadius);
    if (!owner || owner->isVisible()) {
        mask->show();
        mask->activateWindow();
    }
    // A hidden mask is placed too: it shows itself with the owner later.
    mask->adjustPosAndSize();
}

void CAbstractMaskOwnerAbility::closeMask()
{
    if (!mask)
        return;
    // Deletion waits for the event loop, but the pointer is cleared at once, so a second
    // closeMask, or one from the destructor, does nothing.
    mask->deleteLater();
    mask = nullptr;
}

void CAbstractMaskOwnerAbility::setShadowWidth(const int& width)
{
    shadowWidth = width;
    if (mask)
        mask->setShadowWidth(width);
}

void CAbstractMaskOwnerAbility::setFilterMoveHeight(const int& height)
{
    filterMoveHeight = height;
    if (mask)
        mask->setFilterMoveHeight(height);
}

void CAbstractMaskOwnerAbility::setBorderRadius(const int& radius)
{
    borderRadius = radius;
    if (mask)
        mask->setBorderRadius(radius);
}

void CAbstractMaskOwnerAbility::createMaskWdt()
{
}
