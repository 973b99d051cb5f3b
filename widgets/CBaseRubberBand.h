#pragma once

#include "TrellicGlobal.h"

#include <QBrush>
#include <QPen>
#include <QPixmap>
#include <QWidget>

// Translucent rounded rectangle shown in place of a window while the user resizes it.
class TRELLIC_EXPORT CBaseRubberBand : public QWidget
{
    Q_OBJECT
public:
    explicit CBaseRubberBand(QWidget* parent = nullptr);
    ~CBaseRubberBand() override;

    void setPen(const QPen& pen);
    void setBrush(const QBrush& brush);
    void setPixmap(const QPixmap& pixmap);
    void setBorderRadius(const int& borderRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int borderRadius = 0;
    QPen pen;
    QBrush brush;
    QPixmap pixmap;
};
