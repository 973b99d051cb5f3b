/*
 * Holds a snapshot of the screens with their geometry and device pixel ratio, and converts native
 * rectangles into logical coordinates using the ratio of the screen they lie on. current() copies
 * QGuiApplication's screen list in its order and records the primary screen's index. The
 * containment queries test either the logical geometry or a rect with the same top-left corner and
 * a ratio-scaled size. ratioAt falls back to the primary screen, then to 1.0. logicRect uses one
 * reference point's ratio for the whole rect, while logicRectByCorners uses each corner's own.
 */
#include "CScreenLayout.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace {

// Division in double, truncated toward zero.
int toLogical(LONG value, double ratio)
{
    // Example: 301 at ratio 1.5 gives 200.67 and becomes 200; -301 becomes -200.
    return static_cast<int>(value / ratio);
}

} // namespace

CScreenLayout::CScreenLayout(QVector<Screen> screens, int primaryIndex)
    : screens(std::move(screens))
    , primaryIndex(primaryIndex)
{
}

CScreenLayout CScreenLayout::current()
{
    QVector<Screen> screens;
    const QList<QScreen*> all = QGuiApplication::screens();
    const QScreen* const primary = QGuiApplication::primaryScreen();
    // Stays -1 if the primary screen is not in the list.
    int primaryIndex = -1;
    for (QScreen* const screen : all) {
        if (screen == primary)
            primaryIndex = screens.size();
        screens.push_back(Screen{screen->geometry(), screen->devicePixelRatio(), screen});
    }
    return CScreenLayout(std::move(screens), primaryIndex);
}

QRect CScreenLayout::matchingRect(int index, bool physical) const
{
    const Screen& screen = screens.at(index);
    if (!physical)
        return screen.geometry;
    // Example: 1920x1080 at ratio 1.5 becomes 2880x1620, starting from the same top-left corner.
    const QSize scaled(qRound(screen.geometry.width() * screen.ratio),
                       qRound(screen.geometry.height() * screen.ratio));
    return QRect(screen.geometry.topLeft(), scaled);
}

int CScreenLayout::firstContaining(const QPoint& point, bool physical) const
{
    for (int i = 0; i < screens.size(); ++i) {
        if (matchingRect(i, physical).contains(point))
            return i;
    }
    return -1;
}

int CScreenLayout::lastContaining(const QPoint& point, bool physical) const
{
    // Scans from the end, so where screens overlap the later one in the list wins.
    for (int i = screens.size() - 1; i >= 0; --i) {
        if (matchingRect(i, physical).contains(point))
            return i;
    }
    return -1;
}

double CScreenLayout::ratioAt(const QPoint& point, bool physical) const
{
    const int found = firstContaining(point, physical);
    const int index = found >= 0 ? found : primaryIndex;
    // Falls back to 1.0 when the primary index is -1 or the list is empty.
    return index >= 0 && index < screens.size() ? screens.at(index).ratio : 1.0;
}

QRect CScreenLayout::logicRect(const RECT& rect, const QPoint& reference, bool physical) const
{
    const double ratio = ratioAt(reference, physical);
    // Width and height are divided on their own. Example: left 0 and right 301 at ratio 1.5 give
    // width 200.
    return QRect(toLogical(rect.left, ratio), toLogical(rect.top, ratio),
                 toLogical(rect.right - rect.left, ratio), toLogical(rect.bottom - rect.top, ratio));
}

QRect CScreenLayout::logicRectByCorners(const RECT& rect, bool physical) const
{
    // Corners may lie on screens with different ratios, so each corner is converted with its own
    // ratio and the bounding box is taken.
    const std::array<QPoint, 4> corners = {QPoint(rect.left, rect.top), QPoint(rect.right, rect.top),
                                           QPoint(rect.left, rect.bottom), QPoint(rect.right, rect.bottom)};
    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = INT_MIN;
    int maxY = INT_MIN;
    for (const QPoint& corner : corners) {
        const double ratio = ratioAt(corner, physical);
        const int x = toLogical(corner.x(), ratio);
        const int y = toLogical(corner.y(), ratio);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // Example: a top-left corner x of 100 at ratio 1.0 stays 100, and a right x of 3000 on a
    // ratio-2.0 screen becomes 1500, giving width 1400.
    return QRect(minX, minY, maxX - minX, maxY - minY);
}
