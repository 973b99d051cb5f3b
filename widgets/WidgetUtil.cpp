/*
 * Collects static helpers for widgets: a scroll area with touch scrolling, style-sheet backgrounds
 * and hand-drawn shadow rings, drop-shadow and opacity effects, property re-polishing, mouse-event
 * forwarding and loading of pixmaps with "@2x"/"@3x" variants. The handle-based screen queries
 * read the outer rectangle through GetWindowRect and pick a reference point with getWndCalDprPos.
 * They then ask a CScreenLayout snapshot, taken fresh on each call, for the screen or logical
 * rectangle. The widget overloads instead test the geometry centre against QGuiApplication's
 * screens. A lookup that finds no screen falls back on the primary screen.
 */
#include "WidgetUtil.h"

#include "CScreenLayout.h"
#include "NativeWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <array>

namespace {

// Alpha of each shadow ring, innermost first; wider shadows repeat the faintest.
constexpr std::array<int, 10> kRingAlpha = {150, 120, 80, 50, 40, 30, 20, 10, 5, 5};

// Clamps the ring index to the last table entry, so ring 12 of a 15-pixel shadow reads index 9 and
// gets alpha 5.
int ringAlpha(int ring)
{
    return kRingAlpha[std::min<size_t>(static_cast<size_t>(ring), kRingAlpha.size() - 1)];
}

// The result of GetWindowRect is not checked here: a handle that names no window reads as an empty rectangle at 0, 0.
RECT outerRect(HWND hwnd)
{
    RECT rect{0, 0, 0, 0};
    GetWindowRect(hwnd, &rect);
    return rect;
}

} // namespace

QWidget* WidgetUtil::createScrollWdt(QScrollArea** scrollArea)
{
    // With no out-parameter nothing is allocated and nullptr comes back.
    if (!scrollArea)
        return nullptr;
    auto* const area = new QScrollArea();
    *scrollArea = area;
    auto* const content = new QWidget(nullptr, Qt::WindowFlags());
    content->setObjectName(QStringLiteral("ScrollWdt"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFrameShadow(QFrame::Sunken);
    area->setWidget(content);
    // Resizable content fills the viewport and only grows past it, which is when the as-needed
    // scroll bars appear.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Kinetic touch scrolling is grabbed on the viewport, the widget that actually receives the
    // touch events.
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
    return content;
}

void WidgetUtil::drawPrimitive(QWidget* widget)
{
    if (!widget)
        return;
    QStyleOption option(1);
    option.initFrom(widget);
    // A QPainter on a widget is only valid inside its paintEvent, so this must be called from
    // there.
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

void WidgetUtil::drawShadowEffect(QWidget* widget, int shadowWidth, int radius)
{
    if (!widget)
        return;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QPainterPath inner;
    inner.setFillRule(Qt::WindingFill);
    inner.addRect(shadowWidth, shadowWidth, widget->width() - 2 * shadowWidth,
                  widget->height() - 2 * shadowWidth);
    painter.fillPath(inner, QBrush(Qt::transparent));

    // Ring 0 is the innermost, inset by shadowWidth, and each later ring moves one pixel outward
    // and fades. With shadowWidth 4 the insets are 4, 3, 2, 1 and the alphas are 150, 120, 80, 50.
    for (int ring = 0; ring < shadowWidth; ++ring) {
        const int inset = shadowWidth - ring;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(inset, inset, widget->width() - 2 * inset, widget->height() - 2 * inset),
                            radius, radius, Qt::AbsoluteSize);
        QColor color(Qt::gray);
        color.setAlpha(ringAlpha(ring));
        painter.setPen(color);
        painter.drawPath(path);
    }
}

QPoint WidgetUtil::getWndCalDprPos(const RECT& rect, ScreenScaleCalPos pos)
{
    // Integer halves give the centre: a rectangle from 0 to 1921 across yields x 960.
    switch (pos) {
    case CalPosTopLeft:
        return QPoint(rect.left, rect.top);
    case CalPosTopRight:
        return QPoint(rect.right, rect.top);
    case CalPosCenter:
    default:
        return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
}

QScreen* WidgetUtil::getWndScreen(const HWND& hwnd, ScreenScaleCalPos pos, bool physical)
{
    QScreen* const primary = QGuiApplication::primaryScreen();
    // A null handle skips the native rectangle lookup entirely.
    if (!hwnd)
        return primary;
    const CScreenLayout layout = CScreenLayout::current();
    // Every matching screen replaces the result: the last one in the list wins.
    const int matched = layout.lastContaining(getWndCalDprPos(outerRect(hwnd), pos), physical);
    return matched >= 0 ? layout.at(matched).screen : primary;
}

QScreen* WidgetUtil::getWndScreen(QWidget* widget)
{
    QScreen* const primary = QGuiApplication::primaryScreen();
    if (!widget)
        return primary;
    const QPoint centre = widget->geometry().center();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Unlike the handle overload, the first screen in QGuiApplication's list that contains the
    // centre wins.
    for (QScreen* const screen : screens) {
        if (screen->geometry().contains(centre))
            return screen;
    }
    return primary;
}

double WidgetUtil::getScreenDpr(const HWND& hwnd, ScreenScaleCalPos pos, bool physical)
{
    const QScreen* const screen = getWndScreen(hwnd, pos, physical);
    // With no screen the ratio defaults to 1.0, meaning no scaling.
    return screen ? screen->devicePixelRatio() : 1.0;
}

QRect WidgetUtil::getWndScreenRect(const HWND& hwnd, ScreenScaleCalPos pos, bool physical)
{
    const QScreen* const screen = getWndScreen(hwnd, pos, physical);
    return screen ? screen->geometry() : QRect();
}

QRect WidgetUtil::getWndScreenRect(QWidget* widget)
{
    const QScreen* const screen = getWndScreen(widget);
    return screen ? screen->geometry() : QRect();
}

QRect WidgetUtil::getWndLogicRect(const HWND& hwnd, ScreenScaleCalPos pos, bool physical)
{
    if (!hwnd)
        return QRect();
    const RECT rect = outerRect(hwnd);
    // The screen under the chosen reference point alone decides how the whole rectangle is
    // converted.
    return CScreenLayout::current().logicRect(rect, getWndCalDprPos(rect, pos), physical);
}

QRect WidgetUtil::getWndLogicRect(const HWND& hwnd, bool physical)
{
    if (!hwnd)
        return QRect();
    RECT rect{0, 0, 0, 0};
    // Unlike outerRect, this overload checks the call and returns an empty rectangle on failure.
    if (!GetWindowRect(hwnd, &rect)) {
        qWarning("GetWindowRect failed!");
        return QRect();
    }
    return CScreenLayout::current().logicRectByCorners(rect, physical);
}

QPixmap WidgetUtil::loadPixmapWithDPR(const QString& path, double ratio)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        qWarning("%s", qUtf8Printable(QStringLiteral("图片不存在：%1").arg(path)));
        return QPixmap();
    }
    const QString dir = info.absoluteDir().absolutePath();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();

    // Picks the variant to try first. Ratio 1.25 rounds to 1 but becomes 2, ratio 3.5 becomes 3,
    // and ratio 1.0 stays 1, which skips the loop and loads the plain file.
    int scale = qRound(ratio);
    if (ratio > 1.0 && ratio < 3.0)
        scale = 2;
    else if (ratio >= 3.0)
        scale = 3;

    // Steps down from the chosen scale, so ratio 3 tries "@3x" and then "@2x" before the plain
    // file. Whichever file is found still carries the requested ratio.
    for (; scale > 1; --scale) {
        const QString candidate =
            QStringLiteral("%1/%2@%3x.%4").arg(dir, base, QString::number(scale), suffix);
        if (QFile::exists(candidate)) {
            QPixmap variant(candidate);
            variant.setDevicePixelRatio(ratio);
            return variant;
        }
    }
    QPixmap pixmap(path);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void WidgetUtil::setMouseTrackingRecursive(QWidget* widget)
{
    if (!widget)
        return;
    // With tracking on, move events arrive even when no button is pressed.
    widget->setMouseTracking(true);
    const QList<QWidget*> descendants = widget->findChildren<QWidget*>();
    for (QWidget* const child : descendants)
        setMouseTrackingRecursive(child);
}

void WidgetUtil::setShadowEffect(QWidget* widget, int blurRadius)
{
    if (!widget)
        return;
    // Parented to the widget, which therefore deletes the effect. setGraphicsEffect also deletes
    // any effect that was installed before.
    auto* const effect = new QGraphicsDropShadowEffect(widget);
    // A zero offset spreads the shadow evenly on all sides.
    effect->setOffset(0, 0);
    effect->setColor(Qt::gray);
    effect->setBlurRadius(blurRadius);
    widget->setGraphicsEffect(effect);
}

void WidgetUtil::setWdtOpacityEffect(QWidget* widget, double opacity)
{
    if (!widget)
        return;
    // An effect that is already installed is reused rather than replaced, and opacity is then set
    // through its property by name.
    if (!widget->graphicsEffect())
        widget->setGraphicsEffect(new QGraphicsOpacityEffect(widget));
    widget->graphicsEffect()->setProperty("opacity", opacity);
}

void WidgetUtil::setWdtProperty(QWidget* widget, QString name, QVariant value)
{
    if (!widget)
        return;
    widget->setProperty(name.toUtf8().constData(), value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // Repaints so that the newly polished style shows at once.
    widget->update();
}

void WidgetUtil::transMouseEvents(QWidget* source, QWidget* target, QMouseEvent* event)
{
    if (!source || !target || !event)
        return;
    // The source is made transparent to mouse events only while the event is built and posted.
    source->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    const QPoint position = source->mapTo(target, event->pos());
    // The event is posted, not sent, so the target handles it later from the event loop. Qt takes
    // ownership of the new event.
    QCoreApplication::postEvent(
        target, new QMouseEvent(event->type(), position, event->button(), event->buttons(), event->modifiers()));
    source->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}
