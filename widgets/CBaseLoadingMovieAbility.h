#pragma once

#include "TrellicGlobal.h"

class QMouseEvent;
class QPaintEvent;
class QWidget;

// The loading overlay's own side: its outline and handing the mouse on to the
// owner. The owner places it; it never follows the owner by itself.
class TRELLIC_EXPORT CBaseLoadingMovieAbility
{
public:
    CBaseLoadingMovieAbility(QWidget* owner, QWidget* overlay);

    void handlePaintEvent(QPaintEvent* event);
    void handleMouseEvent(QMouseEvent* event);

    void setFilterMoveHeight(int height);
    void setBorderRadius(int radius);

protected:
    void transMouseEvent(QWidget* target, QMouseEvent* event);

private:
    QWidget* owner;
    QWidget* overlay;
    int filterMoveHeight = 0;
    int borderRadius = 0;
};
