#include "CAutoResizeLbl.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// The maximum wins when the two limits cross, so this is not std::clamp.
int boundedBy(int value, int minimum, int maximum)
{
    return std::min(std::max(value, minimum), maximum);
}

} // namespace

CAutoResizeLbl::CAutoResizeLbl(QWidget* parent)
    : QLabel(parent)
{
}

QSize CAutoResizeLbl::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int w = boundedBy(metrics.horizontalAdvance(text()), minimumWidth(), maximumWidth());
    const int wrappedHeight = metrics.boundingRect(QRect(0, 0, w, 0), Qt::TextWordWrap, text()).height();
    const int h = boundedBy(wrappedHeight, minimumHeight(), maximumHeight());
    return QSize(w, h);
}
