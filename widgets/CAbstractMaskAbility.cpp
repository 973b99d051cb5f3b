/*
 * Lays a mask window over its owner, inset by the owner's shadow margin, and paints its outline.
 * The outline's corner radius drops to zero when the owner is plainly maximised or full screen.
 * Mouse events on the mask are passed on to the owner. The two native windows are kept stacked so
 * that the owner sits directly below the mask. adjustPosAndSize places the mask. Each z-order
 * setter first moves the mask with SetWindowPos and then calls resetZOrder to tuck the owner in
 * right after it. The plain setters only store values, which are read the next time the mask is
 * placed or painted.
 */
#include "CAbstractMaskAbility.h"

#include "CoverWindowSupport.h"
#include "NativeWindow.h"

#include <QWidget>

namespace {

// Both flag sets keep the window's size and position. kBelowFlags also leaves activation alone,
// while kTopMostFlags shows the window.
constexpr unsigned int kBelowFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
constexpr unsigned int kTopMostFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW;

HWND nativeHandle(const QWidget* widget)
{
    return reinterpret_cast<HWND>(widget->winId());
}

}  // namespace

CAbstractMaskAbility::CAbstractMaskAbility(QWidget* owner, QWidget* mask)
    : owner(owner), mask(mask)
{
}

int CAbstractMaskAbility::effectiveMargin() const
{
    // A maximised or full-screen owner has no visible shadow, so the mask covers it edge to edge.
    // Any other state uses shadowWidth on every side.
    return (owner->isMaximized() || owner->isFullScreen()) ? 0 : shadowWidth;
}

int CAbstractMaskAbility::effectiveRadius() const
{
    if (!owner)
        return borderRadius;
    // The whole state is compared: maximised together with another flag keeps the radius.
    const Qt::WindowStates state = owner->windowState();
    if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen)
        return 0;
    return borderRadius;
}

void CAbstractMaskAbility::adjustPosAndSize()
{
    if (!owner || !mask)
        return;
    const int margin = effectiveMargin();
    // Example: an 800x600 owner with shadowWidth 10 gives a 780x580 mask. When the owner is
    // maximised, the margin is 0 and the mask matches the owner's size.
    mask->setFixedSize(owner->width() - 2 * margin, owner->height() - 2 * margin);
    // The position is the owner's origin in screen coordinates moved in by the margin on both
    // axes, so the mask stays centred over the owner's client area.
    const QPoint topLeft = owner->mapToGlobal(QPoint(0, 0)) + QPoint(margin, margin);
    mask->setGeometry(topLeft.x(), topLeft.y(), mask->width(), mask->height());
}

void CAbstractMaskAbility::handlePaintEvent(QPaintEvent*)
{
    if (!mask)
        return;
    CoverWindowSupport::paintOutline(mask, effectiveRadius(), filterMoveHeight);
}

void CAbstractMaskAbility::handleMouseEvent(QMouseEvent* event)
{
    transMouseEvent(owner, event);
}

void CAbstractMaskAbility::transMouseEvent(QWidget* target, QMouseEvent* event)
{
    CoverWindowSupport::forwardMouseEvent(owner, target, event);
}

void CAbstractMaskAbility::placeMaskAfter(HWND insertAfter, unsigned int flags)
{
    SetWindowPos(nativeHandle(mask), insertAfter, 0, 0, 0, 0, flags);
}

void CAbstractMaskAbility::resetZOrder()
{
    if (!owner || !mask)
        return;
    // Passing the mask as the insert-after window puts the owner immediately below the mask in the
    // z order, without moving, resizing or activating it.
    SetWindowPos(nativeHandle(owner), nativeHandle(mask), 0, 0, 0, 0, kBelowFlags);
}

void CAbstractMaskAbility::setTopMost()
{
    if (!owner || !mask)
        return;
    // The mask joins the topmost band first. Restacking the owner after it then carries the owner
    // into that band too, directly beneath the mask.
    placeMaskAfter(HWND_TOPMOST, kTopMostFlags);
    resetZOrder();
}

void CAbstractMaskAbility::setNoTopMost()
{
    if (!owner || !mask)
        return;
    placeMaskAfter(HWND_NOTOPMOST, kTopMostFlags);
    resetZOrder();
}

void CAbstractMaskAbility::setStackUnder(HWND h)
{
    if (!owner || !mask)
        return;
    // The mask is placed after h, then the owner after the mask, so the pair stays adjacent below
    // h.
    placeMaskAfter(h, kBelowFlags);
    resetZOrder();
}

void CAbstractMaskAbility::setFilterMoveHeight(int height)
{
    filterMoveHeight = height;
}

void CAbstractMaskAbility::setShadowWidth(const int& width)
{
    shadowWidth = width;
}

void CAbstractMaskAbility::setBorderRadius(int radius)
{
    borderRadius = radius;
}

int CAbstractMaskAbility::getBorderRadius() const
{
    return borderRadius;
}
