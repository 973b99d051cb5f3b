#pragma once

#include "TrellicGlobal.h"

#include <QLabel>
#include <QString>
#include <QStringList>

// A label that shows a shortened form of a long text, ending in "…", and keeps the full text as tool tip.
class TRELLIC_EXPORT CEllipsisLbl : public QLabel
{
    Q_OBJECT
public:
    explicit CEllipsisLbl(QWidget* parent = nullptr);

    int setEllipsisText(QString text);
    QString getFullText();
    int getPreferWidth(QString text);
    void setAutoResizePreferWidth(bool autoResize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString fitSingleLine(const QString& text, int prefer) const;
    QString fitWrappedLines(const QString& text, int avail) const;
    QStringList breakIntoLines(const QString& text, int avail) const;
    int linesThatFit() const;
    QString shortenLastLine(const QString& piece, int avail) const;
    void applyPreferWidth(int prefer);

    QString fullText;
    bool autoResizePreferWidth = false;
};
