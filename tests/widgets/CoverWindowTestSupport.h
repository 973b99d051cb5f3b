#pragma once
// Shared by the mask, loading overlay and loading window tests: readable
// geometry in failure messages, waiting on a condition, and a record of the
// mouse events a covered window receives.

#include "NativeWindow.h"
#include "support/QtPrinters.h"

#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <ostream>
#include <vector>

namespace covertest {

template <typename Condition>
bool waitFor(Condition condition)
{
    return QTest::qWaitFor(condition, 2000);
}

struct ReceivedMouseEvent {
    QEvent::Type type;
    QPoint pos;
    QPoint globalPos;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
};

// Records every mouse event that reaches a window's own handlers.
class MouseLog
{
public:
    void record(const QMouseEvent* event)
    {
        events.push_back({event->type(), event->pos(), event->globalPos(), event->button(),
                          event->buttons(), event->modifiers()});
    }

    std::vector<ReceivedMouseEvent> events;
};

// What the window system routes by: the region where the window takes the mouse.
inline QRegion inputRegion(const QWidget& window)
{
    return window.windowHandle() ? window.windowHandle()->mask() : QRegion();
}

// True once the window has been painted with an outline at least once.
inline bool hasOutline(const QWidget& window)
{
    return !inputRegion(window).isEmpty();
}

inline HWND handleOf(QWidget& widget)
{
    return reinterpret_cast<HWND>(widget.winId());
}

}  // namespace covertest
