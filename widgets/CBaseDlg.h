#pragma once

#include "TrellicGlobal.h"

#include "CBaseWindowAbility.h"

#include <QDialog>

// Dialog that moves, resizes, maximises on a double click and shakes itself once made frameless.
class TRELLIC_EXPORT CBaseDlg : public QDialog, public CBaseWindowAbility
{
    Q_OBJECT
public:
    explicit CBaseDlg(QWidget* parent = nullptr);
    ~CBaseDlg() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
};
