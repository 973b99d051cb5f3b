/*
 * Helpers for widgets that cover a window. paintOutline shapes the cover with a mask bitmap of a
 * rounded rectangle, optionally cutting a strip off the top, then paints its styled background.
 * forwardMouseEvent posts a copy of a mouse event to another widget.
 */
#include "CoverWindowSupport.h"

#include "WidgetUtil.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace CoverWindowSupport {

namespace {

QPainterPath outlinePath(const QRect& area, int radius, int cutHeight)
{
    QPainterPath path;
    path.addRoundedRect(area, radius, radius, Qt::AbsoluteSize);
    if (cutHeight > 0) {
        QPainterPath strip;
        strip.addRect(QRect(0, 0, area.width(), cutHeight));
        // The strip starts at y 0 across the full width. Example: cutHeight 30 leaves the top 30
        // rows out of the mask.
        path = path.subtracted(strip);
    }
    return path;
}

}  // namespace

void paintOutline(QWidget* cover, int radius, int cutHeight)
{
    if (!cover)
        return;
    QBitmap bitmap(cover->size());
    // White pixels are hidden by the mask and black ones shown, so only the drawn path stays
    // visible.
    bitmap.fill(Qt::white);
    {
        // The painter is scoped so it has finished with the bitmap before the bitmap becomes the
        // mask.
        QPainter painter(&bitmap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        painter.drawPath(outlinePath(bitmap.rect(), radius, cutHeight));
    }
    cover->setMask(bitmap);
    WidgetUtil::drawPrimitive(cover);
}

void forwardMouseEvent(QWidget* owner, QWidget* target, const QMouseEvent* event)
{
    if (!owner || !target || !event)
        return;
    // postEvent only queues the copy. It is delivered later from the event loop, after the
    // attribute has been reset.
    owner->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Local position kept as received: the owner sees mask coordinates, while
    // the global position is the cursor's own.
    QCoreApplication::postEvent(target, new QMouseEvent(event->type(), event->pos(), event->button(),
                                                        event->buttons(), event->modifiers()),
                                Qt::NormalEventPriority);
    owner->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

}  // namespace CoverWindowSupport
