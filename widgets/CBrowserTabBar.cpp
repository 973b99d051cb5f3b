#include "CBrowserTabBar.h"

#include <QTabWidget>

#include <algorithm>

CBrowserTabBar::CBrowserTabBar(QWidget* parent)
    : QTabBar(parent)
{
}

void CBrowserTabBar::setDefaultTabWidth(int width)
{
    defaultTabWidth = width;
    // Re-setting the elide mode is what makes QTabBar lay its tabs out again.
    setElideMode(elideMode());
}

QSize CBrowserTabBar::tabSizeHint(int index) const
{
    QSize hint = QTabBar::tabSizeHint(index);
    if (defaultTabWidth <= 0)
        return hint;
    const auto* const tabWidget = qobject_cast<const QTabWidget*>(parentWidget());
    hint.setWidth(tabWidget ? tabWidthInTabWidget(tabWidget) : defaultTabWidth);
    return hint;
}

// Measured against the whole tab widget, not the bar, so the tabs share the widget's width.
int CBrowserTabBar::tabWidthInTabWidget(const QTabWidget* tabWidget) const
{
    int avail = tabWidget->width();
    if (const QWidget* const corner = tabWidget->cornerWidget(Qt::TopRightCorner))
        avail -= corner->width();
    avail = std::max(0, avail);
    if (count() > avail / defaultTabWidth)
        return avail / count();
    return defaultTabWidth;
}
