#pragma once

#include "TrellicGlobal.h"

#include <QTabBar>

class QTabWidget;

// A tab bar whose tabs are all equally wide and narrow evenly when the tab widget cannot hold them.
class TRELLIC_EXPORT CBrowserTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit CBrowserTabBar(QWidget* parent = nullptr);

    void setDefaultTabWidth(int width);

protected:
    QSize tabSizeHint(int index) const override;

private:
    int tabWidthInTabWidget(const QTabWidget* tabWidget) const;

    int defaultTabWidth = 0;
};
