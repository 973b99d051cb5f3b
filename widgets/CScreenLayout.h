#pragma once
// The desktop's screens as the native-window lookups of WidgetUtil see them:
// list order, logical geometry and device pixel ratio, so that the matching
// rules can be followed on any arrangement of monitors.

#include "WinTypes.h"
#include "TrellicGlobal.h"

#include <QPoint>
#include <QRect>
#include <QVector>

class QScreen;

class TRELLIC_EXPORT CScreenLayout {
public:
    struct Screen {
        QRect geometry;
        double ratio = 1.0;
        QScreen* screen = nullptr;
    };

    CScreenLayout(QVector<Screen> screens, int primaryIndex);
    static CScreenLayout current();

    int count() const { return screens.size(); }
    const Screen& at(int index) const { return screens.at(index); }
    int primary() const { return primaryIndex; }

    // Physical: the logical top-left corner with the size scaled by the ratio.
    QRect matchingRect(int index, bool physical) const;
    int firstContaining(const QPoint& point, bool physical) const;
    int lastContaining(const QPoint& point, bool physical) const;
    // The first screen holding the point, else the primary one; 1.0 without screens.
    double ratioAt(const QPoint& point, bool physical) const;

    QRect logicRect(const RECT& rect, const QPoint& reference, bool physical) const;
    QRect logicRectByCorners(const RECT& rect, bool physical) const;

private:
    QVector<Screen> screens;
    int primaryIndex;
};
