#pragma once

#include "TrellicGlobal.h"

#include <QLabel>

// A label that asks its layout for the width of its text on one line and the height of that text wrapped there.
class TRELLIC_EXPORT CAutoResizeLbl : public QLabel
{
public:
    explicit CAutoResizeLbl(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
