/*
 * Paints a frameless, translucent overlay. When a pixmap is set, it is stretched over the whole
 * widget. Otherwise a rounded rectangle is drawn with the stored pen and brush. The setters only
 * store their values, which take effect at the next paint.
 */
#include "CBaseRubberBand.h"

#include <QPainter>

CBaseRubberBand::CBaseRubberBand(QWidget* parent)
    : QWidget(parent)
    , pen(QBrush(QColor(126, 178, 218, 255)), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , brush(QColor(183, 213, 237, 200), Qt::SolidPattern)
{
    // Lets mouse events pass through, so the band never takes the drag's events away from the
    // window beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

CBaseRubberBand::~CBaseRubberBand() = default;

void CBaseRubberBand::setPen(const QPen& pen)
{
    this->pen = pen;
}

void CBaseRubberBand::setBrush(const QBrush& brush)
{
    this->brush = brush;
}

void CBaseRubberBand::setPixmap(const QPixmap& pixmap)
{
    this->pixmap = pixmap;
}

void CBaseRubberBand::setBorderRadius(const int& borderRadius)
{
    this->borderRadius = borderRadius;
}

void CBaseRubberBand::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A set pixmap replaces the pen, brush and radius entirely.
    if (pixmap.isNull()) {
        painter.setBrush(brush);
        painter.setPen(pen);
        painter.drawRoundedRect(rect(), borderRadius, borderRadius, Qt::AbsoluteSize);
        return;
    }
    painter.drawPixmap(rect(), pixmap);
}
