/*
 * Keeps a millisecond count that moves by one interval per timer step. start first uses a
 * single-shot correction timer to reach the nearest multiple of the interval, setting count ahead
 * to that value. A repeating counting timer then adds or subtracts interval on each timeout, and
 * both timers emit sigTimeout. While correcting, count holds the value at the coming boundary;
 * while counting, it holds the value at the last step. currentCountAccurate offsets count by the
 * running timer's elapsed or remaining time. suspend and stop destroy both timers, and resume
 * restarts from the stored count.
 */
#include "CCountDownUtils.h"

#include <QTimer>
#include <QtDebug>

CCountDownUtils::CCountDownUtils(QObject* parent)
    : QObject(parent)
    , interval(1000)
{
    initPara();
}

CCountDownUtils::~CCountDownUtils()
{
    releaseMemory();
}

void CCountDownUtils::initPara()
{
    count = 0;
    countDown = false;
    correctTimer.reset();
    countingTimer.reset();
}

void CCountDownUtils::releaseMemory()
{
    stopCorrectTimer();
    stopCountingTimer();
}

void CCountDownUtils::start(qint64 newCount, bool newCountDown)
{
    stopCorrectTimer();
    stopCountingTimer();
    countDown = newCountDown;
    count = newCount;

    // Truncating remainder: it has the sign of the count.
    const int remainder = static_cast<int>(count % interval);
    if (countDown) {
        if (remainder == 0) {
            startCountingTimer();
            return;
        }
        // Below zero the next multiple downward is interval + remainder away, not remainder.
        const int toGrid = remainder > 0 ? remainder : interval + remainder;
        count -= toGrid;
        startCorrectTimer(toGrid);
        return;
    }
    // Counting up from 3500 gives toGrid 500, so count becomes 4000. A count already on the grid
    // gives toGrid equal to interval.
    const int toGrid = interval - remainder;
    if (toGrid == interval) {
        startCountingTimer();
        return;
    }
    count += toGrid;
    startCorrectTimer(toGrid);
}

void CCountDownUtils::suspend(qint64 value)
{
    // -1 takes the exact current count before the timers are destroyed.
    count = value == -1 ? currentCountAccurate() : value;
    stopCorrectTimer();
    stopCountingTimer();
}

void CCountDownUtils::resume()
{
    start(count, countDown);
}

void CCountDownUtils::stop()
{
    stopCorrectTimer();
    stopCountingTimer();
}

void CCountDownUtils::setInterval(int milliseconds)
{
    if (milliseconds <= 0) {
        qWarning("CCountDownUtils: interval %d refused, it must be positive", milliseconds);
        return;
    }
    interval = milliseconds;
}

qint64 CCountDownUtils::currentCountAccurate() const
{
    if (correctTimer) {
        // remainingTime is -1 for an inactive timer, so it is clamped to 0.
        const int remaining = qMax(0, correctTimer->remainingTime());
        // Count corrected down to 3000 with 200 ms left reads 3200.
        return countDown ? count + remaining : count - remaining;
    }
    if (countingTimer) {
        // With interval 1000 and 300 ms remaining, 700 ms of the step have elapsed.
        const int elapsed = countingTimer->interval() - qMax(0, countingTimer->remainingTime());
        return countDown ? count - elapsed : count + elapsed;
    }
    return count;
}

qint64 CCountDownUtils::currentCountInteger() const
{
    // While correcting, this is already the coming boundary value, not the value passed to start.
    return count;
}

bool CCountDownUtils::isRunning() const
{
    // Timers are destroyed whenever counting stops, so their existence alone marks a running
    // count.
    return correctTimer || countingTimer;
}

void CCountDownUtils::startCorrectTimer(int milliseconds)
{
    stopCorrectTimer();
    // No Qt parent; the unique_ptr is the sole owner.
    correctTimer = std::make_unique<QTimer>();
    correctTimer->setInterval(milliseconds);
    correctTimer->setSingleShot(true);
    connect(correctTimer.get(), &QTimer::timeout, this, &CCountDownUtils::onTimerCorrect);
    correctTimer->start();
}

void CCountDownUtils::startCountingTimer()
{
    stopCountingTimer();
    countingTimer = std::make_unique<QTimer>();
    countingTimer->setInterval(interval);
    connect(countingTimer.get(), &QTimer::timeout, this, &CCountDownUtils::onTimerCounting);
    countingTimer->start();
}

void CCountDownUtils::stopCorrectTimer()
{
    if (!correctTimer)
        return;
    disconnect(correctTimer.get(), &QTimer::timeout, this, &CCountDownUtils::onTimerCorrect);
    if (correctTimer->isActive())
        correctTimer->stop();
    correctTimer.reset();
}

void CCountDownUtils::stopCountingTimer()
{
    if (!countingTimer)
        return;
    disconnect(countingTimer.get(), &QTimer::timeout, this, &CCountDownUtils::onTimerCounting);
    if (countingTimer->isActive())
        countingTimer->stop();
    countingTimer.reset();
}

void CCountDownUtils::onTimerCorrect()
{
    stopCorrectTimer();
    // On the grid now, unless the interval changed meanwhile, in which case this corrects again.
    start(count, countDown);
    // Emitted after the restart, so handlers already see the next timer running.
    emit sigTimeout();
}

void CCountDownUtils::onTimerCounting()
{
    // Each timeout moves the count by exactly one interval, regardless of timer drift.
    count = countDown ? count - interval : count + interval;
    emit sigTimeout();
}
