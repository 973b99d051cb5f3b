#pragma once

#include "TrellicGlobal.h"

#include <QProxyStyle>

// A proxy style that draws every item text with one fixed alignment, whatever the caller asks for.
class TRELLIC_EXPORT CBrowserTabStyle : public QProxyStyle
{
public:
    explicit CBrowserTabStyle(int alignment = Qt::AlignLeft | Qt::AlignVCenter, QStyle* style = nullptr);

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

private:
    const int alignment;
};
