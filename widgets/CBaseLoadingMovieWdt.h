#pragma once

#include "TrellicGlobal.h"
#include "CBaseLoadingMovieAbility.h"

#include <QWidget>

// Base of an application's loading overlay; its flags, look and content are
// the application's.
class TRELLIC_EXPORT CBaseLoadingMovieWdt : public QWidget, public CBaseLoadingMovieAbility
{
    Q_OBJECT

public:
    explicit CBaseLoadingMovieWdt(QWidget* owner = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
