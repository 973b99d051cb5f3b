#pragma once

#include "TrellicGlobal.h"

#include <QTabWidget>

// A tab widget with browser-style tabs, 170 pixels wide by default.
class TRELLIC_EXPORT CBrowserTabWdt : public QTabWidget
{
    Q_OBJECT
public:
    explicit CBrowserTabWdt(QWidget* parent = nullptr);

    void setDefaultTabWidth(int width);

private:
    void initTabBar();
};
