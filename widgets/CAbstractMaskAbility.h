#pragma once

#include "TrellicGlobal.h"
#include "WinTypes.h"

class QMouseEvent;
class QPaintEvent;
class QWidget;

// The mask window's own side: it lies over its owner less the owner's shadow
// margin, cuts its outline, hands the mouse on to the owner and keeps the
// owner directly below itself.
class TRELLIC_EXPORT CAbstractMaskAbility
{
public:
    CAbstractMaskAbility(QWidget* owner, QWidget* mask);

    void adjustPosAndSize();
    void handlePaintEvent(QPaintEvent* event);
    void handleMouseEvent(QMouseEvent* event);

    void resetZOrder();
    void setTopMost();
    void setNoTopMost();
    void setStackUnder(HWND h);

    void setFilterMoveHeight(int height);
    void setShadowWidth(const int& width);
    void setBorderRadius(int radius);
    int getBorderRadius() const;

protected:
    void transMouseEvent(QWidget* target, QMouseEvent* event);

private:
    int effectiveMargin() const;
    int effectiveRadius() const;
    void placeMaskAfter(HWND insertAfter, unsigned int flags);

    QWidget* owner;
    QWidget* mask;
    int filterMoveHeight = 0;
    int shadowWidth = 0;
    int borderRadius = 0;
};
