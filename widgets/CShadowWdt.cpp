/*
 * Keeps a translucent, click-through tool window framed around its parent and stacked right below
 * it, painting fading grey rings in the margin. The constructor watches the parent through an
 * event filter and leaves the first placement to the event loop. Parent moves, resizes, shows and
 * activations reposition or reshow the shadow, input-method queries restack it, and a parent hide
 * hides it. The shadow is hidden whenever the parent is minimised, maximised or full screen. The
 * z-order helpers move the parent with SetWindowPos and then restack the shadow under it.
 */
#include "CShadowWdt.h"

#include "NativeWindow.h"

#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>
#include <QTimer>

#include <cmath>

namespace {

// Both flag sets keep size and position. Stack-under also leaves activation alone, while the
// topmost set shows the window.
constexpr UINT kStackUnderFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;
constexpr UINT kTopMostFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW;
static_assert(kStackUnderFlags == 0x13 && kTopMostFlags == 0x43, "z-order flags");

const QColor kRingColor(102, 102, 102);

HWND nativeHandle(QWidget* widget)
{
    // Asking for winId gives the widget a native window if it has none yet.
    return reinterpret_cast<HWND>(widget->winId());
}

// Rings fade with the square root of their distance from the parent's edge.
int ringAlpha(int ring)
{
    // Example: ring 0 gives 100 and ring 1 gives 50. Ring 4 gives 0, and ring 5 gives -11, which
    // stops the drawing.
    return static_cast<int>(100.0 - 50.0 * std::sqrt(static_cast<double>(ring)));
}

} // namespace

CShadowWdt::CShadowWdt(int shadowWidth, int borderRadius, QWidget* parent)
    : QWidget(parent)
    , shadowWidth(shadowWidth)
    , borderRadius(borderRadius)
{
    if (parent) {
        // Only the parent given here is watched.
        parent->installEventFilter(this);
    }
    initUI();
    // Placement waits for the event loop, after construction has finished. The lambda is tied to
    // this widget, so it is dropped if the shadow is deleted first.
    QTimer::singleShot(0, this, [this] { resetShadowPos(); });
}

CShadowWdt::~CShadowWdt() = default;

void CShadowWdt::initUI()
{
    // The window flags make the shadow a separate frameless top-level window rather than a child
    // painted inside the parent.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

bool CShadowWdt::isShowEnable()
{
    const QWidget* const parent = parentWidget();
    if (!parent) {
        return false;
    }
    // Only a parent in the normal window state gets a shadow.
    return !parent->isMinimized() && !parent->isMaximized() && !parent->isFullScreen();
}

void CShadowWdt::showBelowParent()
{
    show();
    // Showing can change the stacking, so the shadow is placed under the parent again after each
    // show.
    resetShadowZOrder();
}

void CShadowWdt::resetShadowPos()
{
    if (!isShowEnable()) {
        hide();
        return;
    }
    QWidget* const parent = parentWidget();
    const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
    // Example: a parent at (100, 50) sized 400x300 with width 2 gives a shadow at (98, 48) sized
    // 404x304.
    setGeometry(origin.x() - shadowWidth, origin.y() - shadowWidth,
                parent->width() + 2 * shadowWidth, parent->height() + 2 * shadowWidth);
    showBelowParent();
}

void CShadowWdt::handleParentMoveTo(QPoint pos)
{
    if (!isShowEnable()) {
        hide();
        return;
    }
    move(pos.x() - shadowWidth, pos.y() - shadowWidth);
    showBelowParent();
}

void CShadowWdt::handleParentResize(QSize size)
{
    if (!isShowEnable()) {
        hide();
        return;
    }
    // The position follows the move events that Qt sends when a resize moves the parent.
    resize(size.width() + 2 * shadowWidth, size.height() + 2 * shadowWidth);
    showBelowParent();
}

void CShadowWdt::resetShadowZOrder()
{
    QWidget* const parent = parentWidget();
    if (!parent) {
        return;
    }
    // Passing the parent as the insert-after window puts the shadow directly below the parent in
    // z-order.
    SetWindowPos(nativeHandle(this), nativeHandle(parent), 0, 0, 0, 0, kStackUnderFlags);
}

void CShadowWdt::placeParentAfter(HWND insertAfter, UINT flags)
{
    QWidget* const parent = parentWidget();
    if (!parent) {
        return;
    }
    SetWindowPos(nativeHandle(parent), insertAfter, 0, 0, 0, 0, flags);
    // Moving the parent in z-order leaves the shadow behind, so it is restacked under the parent
    // each time.
    resetShadowZOrder();
}

void CShadowWdt::setTopMost()
{
    // These flags also show the parent window.
    placeParentAfter(HWND_TOPMOST, kTopMostFlags);
}

void CShadowWdt::setNoTopMost()
{
    placeParentAfter(HWND_NOTOPMOST, kTopMostFlags);
}

void CShadowWdt::setStackUnder(HWND hWnd)
{
    placeParentAfter(hWnd, kStackUnderFlags);
}

bool CShadowWdt::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* const parent = parentWidget();
    if (parent && watched == parent) {
        switch (event->type()) {
        case QEvent::Move:
            handleParentMoveTo(static_cast<QMoveEvent*>(event)->pos());
            break;
        case QEvent::Resize:
            handleParentResize(static_cast<QResizeEvent*>(event)->size());
            break;
        case QEvent::Show:
            if (isShowEnable()) {
                showBelowParent();
            }
            break;
        case QEvent::Hide:
            hide();
            break;
        case QEvent::WindowActivate:
            if (isShowEnable() && parent->isVisible()) {
                showBelowParent();
            }
            break;
        case QEvent::InputMethodQuery:
            // An input-method query on the parent only restacks the shadow, without moving it.
            resetShadowZOrder();
            break;
        default:
            break;
        }
    }
    // No event is consumed; the parent still gets every event.
    return QWidget::eventFilter(watched, event);
}

void CShadowWdt::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOption option;
    option.init(this);
    QPainter painter(this);
    // Paints the style sheet background, which WA_StyledBackground enables.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(shadowWidth, shadowWidth, width() - 2 * shadowWidth, height() - 2 * shadowWidth),
                     QBrush(Qt::transparent, Qt::SolidPattern));
    drawRings(painter);
}

void CShadowWdt::drawRings(QPainter& painter)
{
    QColor color = kRingColor;
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < shadowWidth; ++ring) {
        const int alpha = ringAlpha(ring);
        // Alpha drops below zero from ring 5 on, which ends the loop even for wider shadows.
        if (alpha < 0) {
            break;
        }
        color.setAlpha(alpha);
        painter.setPen(QPen(color, 1));
        // Ring 0 hugs the parent's edge and each later ring lies one pixel further out and
        // fainter. Example: width 2 draws inset 2 at alpha 100, then inset 1 at alpha 50.
        const int inset = shadowWidth - ring;
        painter.drawRoundedRect(QRect(inset, inset, width() - 2 * inset, height() - 2 * inset), borderRadius,
                                borderRadius, Qt::AbsoluteSize);
    }
}
