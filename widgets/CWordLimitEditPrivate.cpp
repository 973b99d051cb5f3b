/*
 * Paints a "length/maxLength" counter after the line edit's normal paint, then widens the right
 * text margin so typed text stops short of it. The margins found on the first paint are kept as
 * the base. Each paint sizes the reserved space from the current counter width.
 */
#include "CWordLimitEditPrivate.h"

#include "CWordLimitEdit.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Space kept between the typed text and the counter.
constexpr int kCounterGap = 6;

} // namespace

CWordLimitEditPrivate::CWordLimitEditPrivate(CWordLimitEdit* q)
    : q_ptr(q)
{
}

void CWordLimitEditPrivate::handlePaintEvent(QPaintEvent* event)
{
    CWordLimitEdit* const q = q_ptr;
    q->QLineEdit::paintEvent(event);

    // Example: five characters with a maximum length of 32767 show "5/32767".
    const QString counter = QStringLiteral("%1/%2").arg(q->text().length()).arg(q->maxLength());
    const int counterWidth = q->fontMetrics().horizontalAdvance(counter);
    // Read only once, because later margins already include the reserved space and reading them
    // again would add it twice.
    if (!baseMarginsRead) {
        baseTextMargins = q->textMargins();
        baseMarginsRead = true;
    }
    drawCounter(counter, counterWidth);
    reserveCounterRoom(counterWidth);
}

void CWordLimitEditPrivate::drawCounter(const QString& counter, int counterWidth)
{
    CWordLimitEdit* const q = q_ptr;
    QPainter painter(q);
    painter.save();
    painter.setPen(QColor(Qt::gray));
    painter.setFont(q->font());
    // Right-aligned against the base right margin. Example: width 200, base margin 0 and counter
    // width 30 put the box at x 169.
    const QRect box(q->rect().right() - baseTextMargins.right() - counterWidth, 0, counterWidth, q->rect().height());
    painter.drawText(box, Qt::AlignVCenter, counter);
    painter.restore();
}

void CWordLimitEditPrivate::reserveCounterRoom(int counterWidth)
{
    CWordLimitEdit* const q = q_ptr;
    const QMargins wanted(baseTextMargins.left(), baseTextMargins.top(),
                          baseTextMargins.right() + counterWidth + kCounterGap, baseTextMargins.bottom());
    // Setting equal margins would only request another paint.
    if (q->textMargins() != wanted)
        q->setTextMargins(wanted);
}
