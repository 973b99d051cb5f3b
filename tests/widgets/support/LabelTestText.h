#pragma once
// The text and font the label tests measure against.

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace labeltest {

inline const QString kLongText =
    QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running far away");

inline QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

// Width of text in the test font.
inline int advance(const QString& text)
{
    return QFontMetrics(testFont()).horizontalAdvance(text);
}

}  // namespace labeltest
