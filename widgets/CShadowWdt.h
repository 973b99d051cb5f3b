#pragma once

#include "TrellicGlobal.h"

#include "WinTypes.h"

#include <QWidget>

// Soft grey shadow around a frameless top-level window: a transparent tool window a few
// pixels larger on every side, kept around its parent and directly below it in z-order.
class TRELLIC_EXPORT CShadowWdt : public QWidget
{
    Q_OBJECT
public:
    explicit CShadowWdt(int shadowWidth = 2, int borderRadius = 0, QWidget* parent = nullptr);
    ~CShadowWdt() override;

    void resetShadowPos();
    void resetShadowZOrder();
    void setTopMost();
    void setNoTopMost();
    void setStackUnder(HWND hWnd);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initUI();
    bool isShowEnable();
    void handleParentMoveTo(QPoint pos);
    void handleParentResize(QSize size);
    void showBelowParent();
    void placeParentAfter(HWND insertAfter, UINT flags);
    void drawRings(QPainter& painter);

    int shadowWidth = 2;
    int borderRadius = 0;
};
