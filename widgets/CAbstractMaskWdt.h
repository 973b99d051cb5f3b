#pragma once

#include "TrellicGlobal.h"
#include "CAbstractMaskAbility.h"

#include <QWidget>

// Base of an application's mask window: follows its owner through an event
// filter; its flags and look are the application's.
class TRELLIC_EXPORT CAbstractMaskWdt : public QWidget, public CAbstractMaskAbility
{
    Q_OBJECT

public:
    explicit CAbstractMaskWdt(QWidget* owner = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sigWindowActivated();
    void sigWindowClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followOwner(const QEvent* event);
};
