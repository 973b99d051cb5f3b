/*
 * Button that draws its look onto its parent. The parent's paint events, caught by an event
 * filter, repaint the parent's styled background, then a rounded outline around the button
 * coloured by its state. When an update is flagged, they also paint a badge pixmap straddling the
 * button's top edge at the right. Mouse press, release, enter and leave set the state flags, ask
 * the parent to repaint, then pass on to the base handlers. Badge pixmaps are cached by device
 * pixel ratio.
 */
#include "CVersionInfoBtn.h"

#include "WidgetUtil.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

CVersionInfoBtn::CVersionInfoBtn(QSize badgeSize, QWidget* parent)
    : QPushButton(parent)
    , badgeSize(badgeSize)
{
    // The outline and badge live on the parent, so only the parent at construction is ever watched.
    if (QWidget* const owner = parentWidget())
        owner->installEventFilter(this);
}

void CVersionInfoBtn::setNormalColor(const QColor& color)
{
    normalColor = color;
}

void CVersionInfoBtn::setHoverColor(const QColor& color)
{
    hoverColor = color;
}

void CVersionInfoBtn::setPressedColor(const QColor& color)
{
    pressedColor = color;
}

void CVersionInfoBtn::setBorderRadius(const int& radius)
{
    borderRadius = radius;
}

// The badge reaches above the button's own area, so the parent repaints too.
void CVersionInfoBtn::setUpdateAvailable(const bool& available)
{
    updateAvailable = available;
    update();
    repaintParent();
}

void CVersionInfoBtn::setUpdateIconPath(const QString& path)
{
    updateIconPath = path;
}

bool CVersionInfoBtn::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* const owner = parentWidget();
    if (owner && watched == owner && event->type() == QEvent::Paint)
        handleParentPaintEvent(owner, static_cast<QPaintEvent*>(event));
    // The paint event is not consumed, so the parent's own paint handler still runs after this
    // drawing.
    return QObject::eventFilter(watched, event);
}

void CVersionInfoBtn::mousePressEvent(QMouseEvent* event)
{
    // The flag is set before the base handler runs, so the parent's next paint already uses the
    // pressed colour.
    pressed = true;
    repaintParent();
    QAbstractButton::mousePressEvent(event);
}

void CVersionInfoBtn::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    repaintParent();
    QAbstractButton::mouseReleaseEvent(event);
}

void CVersionInfoBtn::enterEvent(QEvent* event)
{
    hovered = true;
    repaintParent();
    QWidget::enterEvent(event);
}

void CVersionInfoBtn::leaveEvent(QEvent* event)
{
    hovered = false;
    repaintParent();
    QWidget::leaveEvent(event);
}

void CVersionInfoBtn::handleParentPaintEvent(QWidget* parent, QPaintEvent* /*event*/)
{
    if (!parent)
        return;
    // The background is painted first so the outline lies on top of it.
    WidgetUtil::drawPrimitive(parent);
    // A hidden button leaves only the background.
    if (!isVisible())
        return;

    QPainter painter(parent);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The button's own rectangle in parent coordinates.
    const QRect outline(mapTo(parent, QPoint(0, 0)), size());
    painter.setPen(QPen(QBrush(getCurrentColor()), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRoundedRect(outline, borderRadius, borderRadius, Qt::AbsoluteSize);
    if (!updateAvailable)
        return;

    // Example: outline right 200, top 10 and a 26x11 badge give x 174 and y 5, so the badge rises
    // 5 pixels above the button.
    const QRect badgeRect(outline.right() - badgeSize.width(), outline.top() - badgeSize.height() / 2,
                          badgeSize.width(), badgeSize.height());
    const QPixmap badge = badgeForRatio(static_cast<double>(parent->devicePixelRatio()));
    if (!badge.isNull())
        painter.drawPixmap(badgeRect, badge);
}

QColor CVersionInfoBtn::getCurrentColor()
{
    // Pressed wins over hovered, and hovered wins over normal.
    if (pressed)
        return pressedColor;
    if (hovered)
        return hoverColor;
    return normalColor;
}

// Loaded and scaled once per ratio: every hover and press repaints the parent.
QPixmap CVersionInfoBtn::badgeForRatio(double ratio)
{
    // A null pixmap from a failed load is cached as well, so the file is read once per ratio.
    const auto cached = badgeCache.constFind(ratio);
    if (cached != badgeCache.constEnd())
        return cached.value();

    QPixmap badge = WidgetUtil::loadPixmapWithDPR(updateIconPath, ratio);
    if (!badge.isNull() && badge.size() != badgeSize)
        badge = badge.scaled(badgeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    badgeCache.insert(ratio, badge);
    return badge;
}

void CVersionInfoBtn::repaintParent()
{
    if (QWidget* const owner = parentWidget())
        owner->update();
}
