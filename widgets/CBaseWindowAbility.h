/*
 * Declares the window ability, which a widget inherits alongside its QWidget base. Public setters
 * store plain settings. The protected handle methods are the entry points the host calls from its
 * event overrides. The remaining fields hold per-drag state, from the press to the release.
 */
#pragma once

#include "TrellicGlobal.h"

#include <QPoint>
#include <QRect>
#include <qnamespace.h>

#include <memory>

class CBaseRubberBand;
class QEvent;
class QMouseEvent;
class QPropertyAnimation;
class QResizeEvent;
class QWidget;

// Gives a frameless window what its system frame would: drag to move, edge-band resize with
// resize cursors, double-click maximise, drag back out of maximised, and a shake animation.
// The host window feeds it its events before its own Qt base class sees them.
class TRELLIC_EXPORT CBaseWindowAbility
{
public:
    // Bit flags; a corner combines one vertical and one horizontal flag.
    enum ResizeMode {
        ResizeNone = 0,
        ResizeTop = 1,
        ResizeBottom = 2,
        ResizeLeft = 4,
        ResizeRight = 8,
    };

    enum RubberBandPixmapGetMethod {
        GrabWidget = 0,
        GrabScreenWindow = 1,
    };

    explicit CBaseWindowAbility(QWidget* window);
    ~CBaseWindowAbility();
    // Not copyable, because it holds the host window and owns its animation.
    CBaseWindowAbility(const CBaseWindowAbility&) = delete;
    CBaseWindowAbility& operator=(const CBaseWindowAbility&) = delete;

    void setUseRubberBand(const bool& use);
    void setUseRubberBandShadowWnd(const bool& use);
    void setRubberBandShadowWidth(const int& width);
    void setRubberBandShadowRadius(const int& radius);
    void setRubberBandPixmapGetMethod(const RubberBandPixmapGetMethod& method);
    void setMovable(bool movable);
    void setResizable(bool resizable);
    void setMovableHeight(int height);
    void setMaxOnDoubleClicked(bool maxOnDoubleClicked);
    void setBorder(int border);

    bool isMovable() const;

    void shakeWindow();

protected:
    void handleMousePressEvent(QMouseEvent* event);
    void handleMouseMoveEvent(QMouseEvent* event);
    void handleMouseReleaseEvent(QMouseEvent* event);
    void handleMouseDoubleClickEvent(QMouseEvent* event);
    void handleResizeEvent(QResizeEvent* event);
    void handleChangeEvent(QEvent* event);
    void handleEnterEvent(QEvent* event);
    void handleLeaveEvent(QEvent* event);

private:
    ResizeMode getResizeMode(const QPoint& pos);
    Qt::CursorShape getCursorShape(const QPoint& pos);

    bool isMaximizedOrFullScreen() const;
    bool isResizeDrag() const;
    void hoverCursor(const QPoint& pos);
    QRect resizedTarget(const QPoint& delta) const;
    void restoreFromMaximizedForDrag(QMouseEvent* event, const QPoint& delta);
    void applyToRubberBand(const QRect& target);
    void applyRubberBand();

    // Not owned: this is the host widget itself.
    QWidget* window = nullptr;
    bool useRubberBand = false;
    bool useRubberBandShadowWnd = false;
    int rubberBandShadowWidth = 8;
    int rubberBandShadowRadius = 8;
    RubberBandPixmapGetMethod rubberBandPixmapGetMethod = GrabWidget;
    bool movable = true;
    bool resizable = false;
    // -1 means a press anywhere in the window may start a move.
    int movableHeight = -1;
    bool maxOnDoubleClicked = true;
    // Width in pixels of the edge band that starts a resize and shows resize cursors.
    int border = 8;
    QPoint pressGlobalPos;
    // Window geometry at the press; every target during the drag is derived from it.
    QRect pressGeometry;
    // The last geometry the window had in its normal state, used when dragging out of maximised.
    QRect normalGeometry;
    bool pressed = false;
    bool moving = false;
    ResizeMode resizeMode = ResizeNone;
    Qt::WindowStates lastWindowState = Qt::WindowNoState;
    std::unique_ptr<QPropertyAnimation> shakeAnimation;
    // Exists only during a resize drag with the rubber band on, between the first qualifying move
    // and the release.
    CBaseRubberBand* rubberBand = nullptr;
};
