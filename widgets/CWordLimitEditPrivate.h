#pragma once

#include <QMargins>

class CWordLimitEdit;
class QPaintEvent;

// The counter painting of a CWordLimitEdit and the text margins it started from.
class CWordLimitEditPrivate
{
public:
    explicit CWordLimitEditPrivate(CWordLimitEdit* q);

    void handlePaintEvent(QPaintEvent* event);

private:
    void drawCounter(const QString& counter, int counterWidth);
    void reserveCounterRoom(int counterWidth);

    CWordLimitEdit* q_ptr;
    QMargins baseTextMargins;
    bool baseMarginsRead = false;
};
