/*
 * Carries out the ability's event handling. A left press records the cursor's global position and
 * the window geometry, then decides from the position whether this is an edge resize or a move.
 * Each later move computes a target rectangle from the distance travelled since the press, either
 * resizing within the window's minimum and maximum size or translating. The target is applied to
 * the window directly, or to a rubber band that the release copies back. Resize events record the
 * size the window had in its normal state, so that dragging out of maximised can restore that
 * size.
 */
#include "CBaseWindowAbility.h"

#include "CBaseRubberBand.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kShakeDurationMs = 600;
constexpr int kShakeKeyCount = 29;
constexpr double kShakeKeyStep = 1.0 / 30.0;
// Key positions alternate between this offset and its negative from the starting position.
const QPoint kShakeOffset(10, 10);

// Clamps value into [minimum, maximum]. If minimum exceeds maximum, minimum wins.
int bound(int value, int minimum, int maximum)
{
    return std::max(minimum, std::min(value, maximum));
}

} // namespace

CBaseWindowAbility::CBaseWindowAbility(QWidget* window)
    : window(window)
{
    if (window) {
        // Starts from the real state, so the first resize event compares against it rather than
        // against NoState.
        lastWindowState = window->windowState();
    }
}

CBaseWindowAbility::~CBaseWindowAbility() = default;

void CBaseWindowAbility::setUseRubberBand(const bool& use)
{
    useRubberBand = use;
}

void CBaseWindowAbility::setUseRubberBandShadowWnd(const bool& use)
{
    useRubberBandShadowWnd = use;
}

void CBaseWindowAbility::setRubberBandShadowWidth(const int& width)
{
    rubberBandShadowWidth = width;
}

void CBaseWindowAbility::setRubberBandShadowRadius(const int& radius)
{
    rubberBandShadowRadius = radius;
}

void CBaseWindowAbility::setRubberBandPixmapGetMethod(const RubberBandPixmapGetMethod& method)
{
    rubberBandPixmapGetMethod = method;
}

void CBaseWindowAbility::setMovable(bool movable)
{
    this->movable = movable;
}

void CBaseWindowAbility::setResizable(bool resizable)
{
    this->resizable = resizable;
}

void CBaseWindowAbility::setMovableHeight(int height)
{
    movableHeight = height;
}

void CBaseWindowAbility::setMaxOnDoubleClicked(bool maxOnDoubleClicked)
{
    this->maxOnDoubleClicked = maxOnDoubleClicked;
}

void CBaseWindowAbility::setBorder(int border)
{
    this->border = border;
}

bool CBaseWindowAbility::isMovable() const
{
    return movable;
}

// The flags combine. With width 400 and border 8, x in 0..7 flags left and x in 392..400 flags
// right, so a point at (3, 3) gives ResizeTop|ResizeLeft.
CBaseWindowAbility::ResizeMode CBaseWindowAbility::getResizeMode(const QPoint& pos)
{
    if (!window) {
        return ResizeNone;
    }
    const int w = window->width();
    const int h = window->height();
    int mode = ResizeNone;
    if (pos.x() >= 0 && pos.x() < border) {
        mode |= ResizeLeft;
    }
    if (pos.x() >= w - border && pos.x() <= w) {
        mode |= ResizeRight;
    }
    if (pos.y() >= 0 && pos.y() < border) {
        mode |= ResizeTop;
    }
    if (pos.y() >= h - border && pos.y() <= h) {
        mode |= ResizeBottom;
    }
    return static_cast<ResizeMode>(mode);
}

// Corners are tested before edges so that they get a diagonal cursor. Top-left and bottom-right
// share SizeFDiag; the other two corners share SizeBDiag.
Qt::CursorShape CBaseWindowAbility::getCursorShape(const QPoint& pos)
{
    if (!window) {
        return Qt::ArrowCursor;
    }
    const bool left = pos.x() < border;
    const bool right = pos.x() >= window->width() - border;
    const bool top = pos.y() < border;
    const bool bottom = pos.y() >= window->height() - border;
    if (left && top) {
        return Qt::SizeFDiagCursor;
    }
    if (right && top) {
        return Qt::SizeBDiagCursor;
    }
    if (left && bottom) {
        return Qt::SizeBDiagCursor;
    }
    if (right && bottom) {
        return Qt::SizeFDiagCursor;
    }
    if (left || right) {
        return Qt::SizeHorCursor;
    }
    if (top || bottom) {
        return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

bool CBaseWindowAbility::isMaximizedOrFullScreen() const
{
    // Needs a non-null window; every caller checks for one first.
    return window->isMaximized() || window->isFullScreen();
}

bool CBaseWindowAbility::isResizeDrag() const
{
    return resizable && resizeMode != ResizeNone;
}

void CBaseWindowAbility::handleMousePressEvent(QMouseEvent* event)
{
    if (!window || event->button() != Qt::LeftButton) {
        return;
    }
    pressed = true;
    if (!resizable && !movable) {
        return;
    }
    pressGlobalPos = event->globalPos();
    pressGeometry = window->geometry();
    // A maximised or full-screen window never resizes from its edges, so its press can only start
    // a move.
    resizeMode = isMaximizedOrFullScreen() ? ResizeNone : getResizeMode(event->pos());
    // A press in the edge band resizes and never also moves.
    if (isResizeDrag()) {
        return;
    }
    // A movableHeight of -1 makes the whole window a drag area. Otherwise only presses at y up to
    // movableHeight start a move.
    if (movable && (event->pos().y() <= movableHeight || movableHeight == -1)) {
        moving = true;
    }
}

void CBaseWindowAbility::hoverCursor(const QPoint& pos)
{
    // The cursor follows the edge band only while resizing is on and the window is in its normal
    // state.
    if (resizable && !isMaximizedOrFullScreen()) {
        window->setCursor(getCursorShape(pos));
    }
}

QRect CBaseWindowAbility::resizedTarget(const QPoint& delta) const
{
    const QSize minimum = window->minimumSize();
    const QSize maximum = window->maximumSize();
    const int left0 = pressGeometry.x();
    const int top0 = pressGeometry.y();
    const int width0 = pressGeometry.width();
    const int height0 = pressGeometry.height();
    // Edges as lines between pixels; unflagged edges stay where they were at the press.
    int left = left0;
    int top = top0;
    int right = left0 + width0;
    int bottom = top0 + height0;
    if (resizeMode & ResizeTop) {
        // The opposite edge stays fixed. With height0 200, min 100 and max 500, delta.y -30 gives
        // height 230 with top raised by 30. Delta.y +150 clamps to height 100, so top stops at
        // top0+100.
        top = top0 + height0 - bound(height0 - delta.y(), minimum.height(), maximum.height());
    }
    if (resizeMode & ResizeBottom) {
        bottom = top0 + bound(height0 + delta.y(), minimum.height(), maximum.height());
    }
    if (resizeMode & ResizeLeft) {
        left = left0 + width0 - bound(width0 - delta.x(), minimum.width(), maximum.width());
    }
    if (resizeMode & ResizeRight) {
        right = left0 + bound(width0 + delta.x(), minimum.width(), maximum.width());
    }
    return QRect(left, top, right - left, bottom - top);
}

void CBaseWindowAbility::restoreFromMaximizedForDrag(QMouseEvent* event, const QPoint& delta)
{
    // Read before showNormal changes the size.
    const int oldWidth = window->width();
    const int oldHeight = window->height();
    window->showNormal();
    const int normalWidth = normalGeometry.width();
    const int normalHeight = normalGeometry.height();
    // Keep the cursor at its proportional place in the restored window.
    const int offsetX = oldWidth != 0 ? event->pos().x() * normalWidth / oldWidth : 0;
    const int offsetY = oldHeight != 0 ? event->pos().y() * normalHeight / oldHeight : 0;
    // Example: the cursor at x 600 in a 1200-wide maximised window with normal width 800 gives
    // offsetX 400, so the restored window's left edge is 400 pixels left of the cursor.
    const QRect restored(event->globalPos().x() - offsetX, event->globalPos().y() - offsetY,
                         normalWidth, normalHeight);
    window->setGeometry(restored);
    // Shifted back by delta so that the caller's pressGeometry.translated(delta) yields exactly
    // the restored rectangle, and later moves continue from it.
    pressGeometry = restored.translated(-delta);
}

void CBaseWindowAbility::handleMouseMoveEvent(QMouseEvent* event)
{
    if (!window) {
        return;
    }
    if (!pressed || (!movable && !resizable)) {
        hoverCursor(event->pos());
        return;
    }
    // Measured from the press, not from the previous move, so each target is recomputed from
    // pressGeometry and errors never accumulate.
    const QPoint delta = event->globalPos() - pressGlobalPos;
    // Movement within the platform drag distance is ignored, so a plain click never nudges the
    // window.
    if (delta.manhattanLength() <= QApplication::startDragDistance()) {
        return;
    }
    // The press was neither in the edge band nor in the move area.
    if (!isResizeDrag() && !moving) {
        return;
    }
    QRect target;
    if (isResizeDrag()) {
        target = resizedTarget(delta);
    } else {
        if (isMaximizedOrFullScreen()) {
            restoreFromMaximizedForDrag(event, delta);
        }
        target = pressGeometry.translated(delta);
    }
    // Moves always act on the window directly, so the rubber band only ever stands in during a
    // resize.
    if (useRubberBand && !moving) {
        applyToRubberBand(target);
    } else if (window->geometry() != target) {
        window->setGeometry(target);
    }
}

void CBaseWindowAbility::applyToRubberBand(const QRect& target)
{
    if (!rubberBand) {
        // Owned by the window in the Qt sense; released at the button's release.
        rubberBand = new CBaseRubberBand(window);
        // A separate frameless top-level window, so its geometry is in the same screen coordinates
        // as the window's own.
        rubberBand->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
        rubberBand->setMinimumSize(window->minimumSize());
        rubberBand->setMaximumSize(window->maximumSize());
        rubberBand->setBorderRadius(rubberBandShadowRadius);
        // Starts at the press geometry; the check below then moves it to the target.
        rubberBand->setGeometry(pressGeometry);
        rubberBand->show();
    }
    if (rubberBand->geometry() != target) {
        rubberBand->setGeometry(target);
    }
}

void CBaseWindowAbility::handleMouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The press state is cleared on any left release, even one whose press was ignored.
    pressed = false;
    moving = false;
    if (!useRubberBand) {
        return;
    }
    applyRubberBand();
}

void CBaseWindowAbility::applyRubberBand()
{
    if (!rubberBand || !window) {
        return;
    }
    if (rubberBand->geometry() != window->geometry()) {
        window->setGeometry(rubberBand->geometry());
    }
    rubberBand->hide();
    // Deferred deletion, since this runs from inside the host's event handler.
    rubberBand->deleteLater();
    rubberBand = nullptr;
}

void CBaseWindowAbility::handleMouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    if (!window || !maxOnDoubleClicked) {
        return;
    }
    // Toggles: a maximised or full-screen window returns to normal, and any other window is
    // maximised.
    if (isMaximizedOrFullScreen()) {
        window->showNormal();
        window->setWindowState(Qt::WindowNoState);
    } else {
        window->showMaximized();
        window->setWindowState(Qt::WindowMaximized);
    }
}

void CBaseWindowAbility::handleResizeEvent(QResizeEvent* event)
{
    // Only resize events that arrive with a window-state change are recorded.
    if (!window || window->windowState() == lastWindowState) {
        return;
    }
    if (lastWindowState == Qt::WindowNoState) {
        // When leaving the normal state, the size from before this resize is the one a drag out of
        // maximised restores.
        normalGeometry = QRect(window->pos(), event->oldSize());
    }
    lastWindowState = window->windowState();
}

void CBaseWindowAbility::handleChangeEvent(QEvent* event)
{
    if (window && event->type() == QEvent::WindowStateChange) {
        // Resets any resize cursor, since hoverCursor no longer updates it while the window is
        // maximised.
        window->setCursor(Qt::ArrowCursor);
    }
}

void CBaseWindowAbility::handleEnterEvent(QEvent* /*event*/)
{
}

void CBaseWindowAbility::handleLeaveEvent(QEvent* /*event*/)
{
    // Leaving the window drops any resize cursor.
    if (window) {
        window->setCursor(Qt::ArrowCursor);
    }
}

void CBaseWindowAbility::shakeWindow()
{
    if (!window) {
        return;
    }
    if (!shakeAnimation) {
        // Created once and reused. It has no Qt parent, so the unique_ptr alone owns it.
        shakeAnimation = std::make_unique<QPropertyAnimation>(window, "pos");
    }
    const QPoint origin = window->pos();
    if (shakeAnimation->state() == QAbstractAnimation::Running) {
        shakeAnimation->stop();
    }
    shakeAnimation->setDuration(kShakeDurationMs);
    shakeAnimation->setStartValue(origin);
    // Accumulated like this the last key lands just below 1.0, before the end value.
    double keyTime = kShakeKeyStep;
    for (int i = 1; i <= kShakeKeyCount; ++i) {
        keyTime += kShakeKeyStep;
        const QPoint offset = (i % 2 == 1) ? kShakeOffset : -kShakeOffset;
        shakeAnimation->setKeyValueAt(keyTime, origin + offset);
    }
    shakeAnimation->setEndValue(origin);
    // KeepWhenStopped leaves ownership with the unique_ptr, so the same animation serves the next
    // shake.
    shakeAnimation->start(QAbstractAnimation::KeepWhenStopped);
}
