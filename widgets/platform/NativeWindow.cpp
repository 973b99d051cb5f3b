/*
 * Emulates the few Win32 window calls by finding the existing QWindow whose winId equals the
 * handle. Geometry passes between Qt's logical coordinates and physical pixels, scaled about each
 * screen's top-left corner. SetWindowPos records stacking in a process-wide ZOrder list and pushes
 * it to the windowing system by raising the windows in order. GetWindow and GetWindowLongPtr read
 * that list. Each of these calls first drops entries whose window has gone, so stale handles are
 * never reported.
 */
#include "NativeWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

WId toWId(HWND hWnd)
{
    // A round trip through uintptr_t makes a handle numerically equal to the winId it names.
    return static_cast<WId>(reinterpret_cast<std::uintptr_t>(hWnd));
}

HWND toHwnd(WId id)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}

// Only windows that already have a native window: looking one up must not create it.
QWindow* findWindow(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    const WId id = toWId(hWnd);
    const QWindowList windows = QGuiApplication::allWindows();
    const auto it = std::find_if(windows.cbegin(), windows.cend(),
                                 [id](QWindow* w) { return w->handle() && w->winId() == id; });
    return it == windows.cend() ? nullptr : *it;
}

QScreen* screenOf(const QWindow* window)
{
    // A window that reports no screen is treated as being on the primary one.
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QPoint toNative(const QPoint& logical, const QScreen* screen)
{
    if (!screen)
        return logical;
    const QPoint origin = screen->geometry().topLeft();
    // Scales the offset from the screen's corner. On a screen at (1920, 0) with ratio 2, logical
    // (2020, 100) becomes (2120, 200).
    return origin + (logical - origin) * screen->devicePixelRatio();
}

QPoint fromNative(const QPoint& native, const QScreen* screen)
{
    if (!screen)
        return native;
    const QPoint origin = screen->geometry().topLeft();
    // Inverse of toNative: (2120, 200) on that screen returns to (2020, 100), with QPoint rounding
    // the division.
    return origin + (native - origin) / screen->devicePixelRatio();
}

// The handle is stored beside a QPointer, so an entry can be matched after its window dies and
// also recognised as stale.
struct ZEntry {
    HWND handle;
    QPointer<QWindow> window;
    bool topmost;
};

// Top first; topmost windows always above the others, as on Windows.
class ZOrder {
public:
    static ZOrder& instance()
    {
        static ZOrder order;
        return order;
    }

    void forgetDeadWindows()
    {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const ZEntry& e) {
                                         // An entry is stale once its window is deleted or has no
                                         // native window, or when its winId no longer equals the
                                         // stored handle.
                                         return !e.window || !e.window->handle()
                                                || toHwnd(e.window->winId()) != e.handle;
                                     }),
                      entries.end());
    }

    int indexOf(HWND hWnd) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].handle == hWnd)
                return static_cast<int>(i);
        }
        return -1;
    }

    // A window met for the first time is where Windows puts a new one: on top of its band.
    int ensure(HWND hWnd, QWindow* window)
    {
        const int known = indexOf(hWnd);
        if (known >= 0)
            return known;
        const bool topmost = window->flags().testFlag(Qt::WindowStaysOnTopHint);
        return insertAt(topOfBand(topmost), ZEntry{hWnd, window, topmost});
    }

    bool isTopmost(HWND hWnd) const
    {
        const int i = indexOf(hWnd);
        return i >= 0 && entries[i].topmost;
    }

    HWND neighbour(HWND hWnd, UINT cmd) const
    {
        if (entries.empty())
            return nullptr;
        if (cmd == GW_HWNDFIRST)
            return entries.front().handle;
        if (cmd == GW_HWNDLAST)
            return entries.back().handle;
        const int i = indexOf(hWnd);
        if (i < 0)
            return nullptr;
        // GW_HWNDNEXT moves down the list because index 0 is the top. Any other command, or
        // stepping past either end, gives nullptr.
        const int j = cmd == GW_HWNDNEXT ? i + 1 : cmd == GW_HWNDPREV ? i - 1 : -1;
        return j >= 0 && j < static_cast<int>(entries.size()) ? entries[j].handle : nullptr;
    }

    void moveToTopOfBand(HWND hWnd, bool topmost)
    {
        // take requires the handle to be listed, which restack guarantees through ensure.
        ZEntry entry = take(hWnd);
        entry.topmost = topmost;
        insertAt(topOfBand(topmost), entry);
    }

    // Directly below `after`, in its band.
    void moveBelow(HWND hWnd, HWND after)
    {
        if (hWnd == after)
            return;
        ZEntry entry = take(hWnd);
        const int anchor = indexOf(after);
        // The moved window joins the anchor's band. Placing a normal window below a topmost one
        // therefore makes it topmost.
        entry.topmost = entries[anchor].topmost;
        insertAt(anchor + 1, entry);
    }

    void applyToWindowingSystem() const
    {
        // Raises from the bottom entry to the top one, so the last window raised, the list's top,
        // ends up above all the others. The stay-on-top flag is changed only where it differs from
        // the band.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            QWindow* const window = it->window.data();
            if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != it->topmost)
                window->setFlag(Qt::WindowStaysOnTopHint, it->topmost);
            window->raise();
        }
    }

    std::vector<HWND> handles() const
    {
        std::vector<HWND> result;
        for (const ZEntry& e : entries)
            result.push_back(e.handle);
        return result;
    }

private:
    int topOfBand(bool topmost) const
    {
        // For topmost, the top of the band is index 0. Otherwise it is the first normal entry:
        // with [T1, T2, N1] that is 2, and with only topmost entries it is the end.
        if (topmost)
            return 0;
        const auto firstNormal = std::find_if(entries.cbegin(), entries.cend(),
                                              [](const ZEntry& e) { return !e.topmost; });
        return static_cast<int>(firstNormal - entries.cbegin());
    }

    int insertAt(int index, const ZEntry& entry)
    {
        entries.insert(entries.begin() + index, entry);
        return index;
    }

    ZEntry take(HWND hWnd)
    {
        const int i = indexOf(hWnd);
        ZEntry entry = entries[i];
        entries.erase(entries.begin() + i);
        return entry;
    }

    std::vector<ZEntry> entries;
};

void moveAndResize(QWindow* window, int x, int y, int cx, int cy, UINT flags)
{
    QScreen* const screen = screenOf(window);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // A window backing a QWidget is moved and resized through that widget so the widget's own
    // geometry stays in step.
    QWidget* const widget = QWidget::find(window->winId());
    if (!(flags & SWP_NOMOVE)) {
        const QPoint framePos = fromNative(QPoint(x, y), screen);
        if (widget)
            widget->move(framePos);
        else
            window->setFramePosition(framePos);
    }
    if (!(flags & SWP_NOSIZE)) {
        const QMargins frame = window->frameMargins();
        // Qt resizes the client area, so the physical outer size is scaled down and the frame
        // removed. With cx 1200, ratio 1.5 and 8-pixel side frames, the width becomes 800 - 16 =
        // 784.
        const QSize client(qRound(cx / ratio) - frame.left() - frame.right(),
                           qRound(cy / ratio) - frame.top() - frame.bottom());
        if (widget)
            widget->resize(client);
        else
            window->resize(client);
    }
}

void restack(HWND hWnd, QWindow* window, HWND insertAfter)
{
    ZOrder& order = ZOrder::instance();
    order.forgetDeadWindows();
    order.ensure(hWnd, window);
    // The snapshot taken before the change lets an unchanged order skip re-raising every window.
    const std::vector<HWND> before = order.handles();
    const bool wasTopmost = order.isTopmost(hWnd);

    if (insertAfter == HWND_TOPMOST) {
        order.moveToTopOfBand(hWnd, true);
    } else if (insertAfter == HWND_NOTOPMOST) {
        // As on Windows: no effect on a window that is not topmost.
        if (wasTopmost)
            order.moveToTopOfBand(hWnd, false);
    } else if (insertAfter == HWND_TOP) {
        // HWND_TOP keeps the window in its current band.
        order.moveToTopOfBand(hWnd, wasTopmost);
    } else if (QWindow* const anchor = findWindow(insertAfter)) {
        order.ensure(insertAfter, anchor);
        order.moveBelow(hWnd, insertAfter);
    } else {
        // An insert-after handle that names no window leaves the order untouched.
        return;
    }
    if (order.handles() != before || order.isTopmost(hWnd) != wasTopmost)
        order.applyToWindowingSystem();
}

void showOrHide(QWindow* window, UINT flags)
{
    QWidget* const widget = QWidget::find(window->winId());
    // When both flags are set, showing wins and hiding is ignored.
    if (flags & SWP_SHOWWINDOW) {
        if (widget)
            widget->show();
        else
            window->show();
        if (!(flags & SWP_NOACTIVATE))
            window->requestActivate();
    } else if (flags & SWP_HIDEWINDOW) {
        if (widget)
            widget->hide();
        else
            window->hide();
    }
}

} // namespace

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    const QWindow* const window = findWindow(hWnd);
    if (!window || !lpRect)
        return FALSE;
    const QScreen* const screen = screenOf(window);
    const QRect frame = window->frameGeometry();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint topLeft = toNative(frame.topLeft(), screen);
    lpRect->left = topLeft.x();
    lpRect->top = topLeft.y();
    lpRect->right = topLeft.x() + qRound(frame.width() * ratio);
    lpRect->bottom = topLeft.y() + qRound(frame.height() * ratio);
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    QWindow* const window = findWindow(hWnd);
    if (!window)
        return FALSE;
    // Geometry is applied before restacking and showing, so a window shown here appears at its new
    // place.
    moveAndResize(window, X, Y, cx, cy, uFlags);
    if (!(uFlags & SWP_NOZORDER))
        restack(hWnd, window, hWndInsertAfter);
    showOrHide(window, uFlags);
    return TRUE;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    ZOrder& order = ZOrder::instance();
    order.forgetDeadWindows();
    return order.neighbour(hWnd, uCmd);
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    if (nIndex != GWL_EXSTYLE || !findWindow(hWnd))
        return 0;
    ZOrder& order = ZOrder::instance();
    order.forgetDeadWindows();
    // The recorded band is preferred. A window the z-order has never met is judged by its
    // stay-on-top flag instead.
    const bool topmost = order.indexOf(hWnd) >= 0
        ? order.isTopmost(hWnd)
        : findWindow(hWnd)->flags().testFlag(Qt::WindowStaysOnTopHint);
    return topmost ? WS_EX_TOPMOST : 0;
}

BOOL IsWindow(HWND hWnd)
{
    return findWindow(hWnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd)
{
    const QWindow* const window = findWindow(hWnd);
    return window && window->isVisible() ? TRUE : FALSE;
}
