/*
 * Shortens the label's text to fit its current size and keeps the whole text for the tool tip and
 * for later resizes. setEllipsisText stores the text, then either elides one line to the preferred
 * width or, when word wrap is on, lays the text out into lines, keeps as many as the height allows
 * and shortens the last kept one. resizeEvent re-runs setEllipsisText on the stored text, so every
 * size change elides again. With auto-resize on, the label is also fixed to the returned preferred
 * width.
 */
#include "CEllipsisLbl.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

// The single ellipsis character appended wherever text is cut.
const QString kEllipsis = QString(QChar(0x2026));

} // namespace

CEllipsisLbl::CEllipsisLbl(QWidget* parent)
    : QLabel(parent)
{
}

int CEllipsisLbl::setEllipsisText(QString text)
{
    // Stored before the early return, so a later resize can elide the text even if the label has
    // no room now.
    fullText = text;
    const QMargins margins = contentsMargins();
    // Width inside the side margins, clamped at zero so that a label narrower than its margins
    // takes the empty-text path.
    const int avail = std::max(0, width() - margins.left() - margins.right());
    // With no room the label shows nothing and keeps the text as tool tip. It reports a preferred
    // width of 0 and is not resized.
    if (avail == 0) {
        setText(QString());
        setToolTip(text);
        return 0;
    }

    QString shown;
    int prefer = 0;
    if (!wordWrap()) {
        // Example: width 100 and text needing 300 plus 4 of margins gives prefer 100, so the text
        // is elided to 100. Text needing 60 gives prefer 64 and is shown whole.
        prefer = getPreferWidth(text);
        shown = fitSingleLine(text, prefer);
    } else {
        // Each wrapped line is laid out against the width inside the margins, not against the
        // preferred width.
        shown = fitWrappedLines(text, avail);
        prefer = getPreferWidth(text);
    }
    setText(shown);
    setToolTip(text);
    applyPreferWidth(prefer);
    return prefer;
}

QString CEllipsisLbl::getFullText()
{
    return fullText;
}

int CEllipsisLbl::getPreferWidth(QString text)
{
    const QMargins margins = contentsMargins();
    const int needed = QFontMetrics(font()).horizontalAdvance(text) + margins.left() + margins.right();
    // Capped at width(), so the preferred width can only keep the label or shrink it, never grow
    // it.
    return std::min(width(), needed);
}

void CEllipsisLbl::setAutoResizePreferWidth(bool autoResize)
{
    autoResizePreferWidth = autoResize;
}

void CEllipsisLbl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int prefer = setEllipsisText(fullText);
    // A shrink by setFixedWidth causes another resize. That pass computes the same capped width,
    // which now equals width(), so it stops there.
    if (autoResizePreferWidth && prefer != width())
        setFixedWidth(prefer);
}

// The preferred width is capped at width(), so with zero side margins this elides to the label's width.
QString CEllipsisLbl::fitSingleLine(const QString& text, int prefer) const
{
    return QFontMetrics(font()).elidedText(text, Qt::ElideRight, prefer);
}

QString CEllipsisLbl::fitWrappedLines(const QString& text, int avail) const
{
    QStringList pieces = breakIntoLines(text, avail);
    // Example: height 50 with line spacing 16 allows 3 lines. Five laid-out pieces keep the first
    // three, and the third gets the ellipsis.
    const int maxLines = linesThatFit();
    if (pieces.size() > maxLines) {
        pieces = pieces.mid(0, maxLines);
        pieces.last() = shortenLastLine(pieces.last(), avail);
    }
    // Joined with explicit newlines, so the label shows exactly the laid-out lines.
    return pieces.join(QLatin1Char('\n'));
}

QStringList CEllipsisLbl::breakIntoLines(const QString& text, int avail) const
{
    QTextLayout layout(text, font());
    QTextOption option;
    // A word longer than a line is broken mid-word instead of overflowing the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    QStringList pieces;
    layout.beginLayout();
    // Each created line takes as much text as fits in avail. The loop ends when the layout has no
    // text left for a valid line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(avail);
        pieces << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return pieces;
}

int CEllipsisLbl::linesThatFit() const
{
    const QMargins margins = contentsMargins();
    const int lineSpacing = QFontMetrics(font()).lineSpacing();
    const int availHeight = std::max(0, height() - margins.top() - margins.bottom());
    // At least one line is kept even when the height is below one line, and a zero line spacing
    // cannot divide. Example: height 40, margins 2 and 2, spacing 17 gives 36 / 17 = 2.
    return std::max(1, availHeight / std::max(1, lineSpacing));
}

QString CEllipsisLbl::shortenLastLine(const QString& piece, int avail) const
{
    const QFontMetrics metrics(font());
    // Room beside the ellipsis. When the ellipsis alone fills the width, only the ellipsis is
    // shown.
    const int room = std::max(0, avail - metrics.horizontalAdvance(kEllipsis));
    if (room == 0)
        return kEllipsis;

    // A result ending in the ellipsis means the piece was too wide and was already cut.
    const QString elided = metrics.elidedText(piece, Qt::ElideRight, room);
    if (elided.endsWith(kEllipsis))
        return elided;

    // The piece fitted beside the ellipsis already: trim only what would still overflow, then mark the cut.
    QString kept = elided;
    // Example: a piece "abc" narrower than the room is not chopped and becomes "abc…", marking
    // that later lines were dropped.
    while (!kept.isEmpty() && metrics.horizontalAdvance(kept) > room)
        kept.chop(1);
    return kept.isEmpty() ? kEllipsis : kept + kEllipsis;
}

void CEllipsisLbl::applyPreferWidth(int prefer)
{
    // Only with auto-resize on, and only when the width actually changes.
    if (autoResizePreferWidth && width() != prefer)
        setFixedWidth(prefer);
}
