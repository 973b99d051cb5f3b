#pragma once
// Counts milliseconds down or up by one interval per step, keeping the steps on
// whole multiples of the interval, with an exact suspend and resume.

#include "TrellicGlobal.h"

#include <QObject>

#include <memory>

class QTimer;

class TRELLIC_EXPORT CCountDownUtils : public QObject {
    Q_OBJECT

public:
    explicit CCountDownUtils(QObject* parent = nullptr);
    ~CCountDownUtils() override;

    void start(qint64 count, bool countDown);
    // -1 keeps the exact current count, elapsed part of the running step included.
    void suspend(qint64 value = -1);
    void resume();
    void stop();
    // Non-positive intervals are refused; a running step keeps its period until the next start.
    void setInterval(int milliseconds);

    qint64 currentCountAccurate() const;
    qint64 currentCountInteger() const;
    bool isRunning() const;

signals:
    void sigTimeout();

private:
    void initPara();
    void releaseMemory();
    void startCorrectTimer(int milliseconds);
    void startCountingTimer();
    void stopCorrectTimer();
    void stopCountingTimer();
    void onTimerCorrect();
    void onTimerCounting();

    int interval = 1000;
    qint64 count = 0;
    bool countDown = false;
    std::unique_ptr<QTimer> countingTimer;
    std::unique_ptr<QTimer> correctTimer;
};
