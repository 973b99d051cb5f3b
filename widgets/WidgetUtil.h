#pragma once
// Static drawing, effect, event and screen helpers shared by the widgets.

#include "WinTypes.h"
#include "TrellicGlobal.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

class QMouseEvent;
class QScreen;
class QScrollArea;
class QWidget;

class TRELLIC_EXPORT WidgetUtil {
public:
    // Which point of a native window's outer rectangle decides its screen.
    enum ScreenScaleCalPos {
        CalPosCenter = 0,
        CalPosTopLeft = 1,
        CalPosTopRight = 2,
    };

    // The caller owns *scrollArea, which owns the returned content widget.
    static QWidget* createScrollWdt(QScrollArea** scrollArea);
    // Lets style sheets paint the background of a plain QWidget subclass.
    static void drawPrimitive(QWidget* widget);
    static void drawShadowEffect(QWidget* widget, int shadowWidth, int radius);

    static QPoint getWndCalDprPos(const RECT& rect, ScreenScaleCalPos pos);
    static QScreen* getWndScreen(const HWND& hwnd, ScreenScaleCalPos pos, bool physical);
    static QScreen* getWndScreen(QWidget* widget);
    static double getScreenDpr(const HWND& hwnd, ScreenScaleCalPos pos, bool physical);
    static QRect getWndScreenRect(const HWND& hwnd, ScreenScaleCalPos pos, bool physical);
    static QRect getWndScreenRect(QWidget* widget);
    static QRect getWndLogicRect(const HWND& hwnd, ScreenScaleCalPos pos, bool physical);
    // Converts each corner with the ratio of its own screen, for windows that straddle screens.
    static QRect getWndLogicRect(const HWND& hwnd, bool physical);

    // Prefers the "@2x"/"@3x" variant beside the file that suits the ratio.
    static QPixmap loadPixmapWithDPR(const QString& path, double ratio);

    static void setMouseTrackingRecursive(QWidget* widget);
    static void setShadowEffect(QWidget* widget, int blurRadius);
    static void setWdtOpacityEffect(QWidget* widget, double opacity);
    // Re-polishes so that style-sheet rules selecting on the property apply at once.
    static void setWdtProperty(QWidget* widget, QString name, QVariant value);
    // Hands a mouse event on to an ancestor of the source, in the ancestor's coordinates.
    static void transMouseEvents(QWidget* source, QWidget* target, QMouseEvent* event);
};
