/*
 * Forwards drawItemText to the plain QStyle implementation, replacing the caller's flags with the
 * stored alignment. Every other call goes to the wrapped style.
 */
#include "CBrowserTabStyle.h"

CBrowserTabStyle::CBrowserTabStyle(int alignment, QStyle* style)
    : QProxyStyle(style)
    , alignment(alignment)
{
}

void CBrowserTabStyle::drawItemText(QPainter* painter, const QRect& rect, int /*flags*/, const QPalette& pal,
                                    bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    QStyle::drawItemText(painter, rect, alignment, pal, enabled, text, textRole);
}
