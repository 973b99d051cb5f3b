#pragma once
// Qt's timers on a clock that moves only when the test moves it. A QTimer takes its time from
// the event dispatcher of its thread; runOnSimulatedClock runs a test body on a thread whose
// dispatcher is a SimulatedClock, so every timer made there fires exactly when the test
// advances the clock past its due time, however busy the machine is.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class SimulatedClock : public QAbstractEventDispatcher {
public:
    // Milliseconds since the thread started.
    qint64 now() const { return clock; }
    int timerCount() const { return static_cast<int>(timers.size()); }

    // Moves the clock on by milliseconds, firing on the way every timer that comes due, the
    // earliest first (timers due at once in the order they were started), each at its due time.
    void advance(qint64 milliseconds)
    {
        const qint64 target = clock + milliseconds;
        for (;;) {
            auto next = std::min_element(timers.begin(), timers.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (next == timers.end() || next->due > target)
                break;
            clock = next->due;
            next->due = clock + std::max(next->interval, 1);
            QTimerEvent event(next->id);
            // The handler may stop, start or destroy timers, this one included.
            QCoreApplication::sendEvent(next->object, &event);
        }
        clock = target;
    }

    bool processEvents(QEventLoop::ProcessEventsFlags) override
    {
        QCoreApplication::sendPostedEvents();
        return false;
    }
    bool hasPendingEvents() override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int timerId, int interval, Qt::TimerType type, QObject* object) override
    {
        timers.push_back(Timer{timerId, interval, type, object, clock + interval});
    }
    bool unregisterTimer(int timerId) override
    {
        return eraseIf([timerId](const Timer& t) { return t.id == timerId; });
    }
    bool unregisterTimers(QObject* object) override
    {
        return eraseIf([object](const Timer& t) { return t.object == object; });
    }
    QList<TimerInfo> registeredTimers(QObject* object) const override
    {
        QList<TimerInfo> found;
        for (const Timer& t : timers) {
            if (t.object == object)
                found.append(TimerInfo(t.id, t.interval, t.type));
        }
        return found;
    }
    int remainingTime(int timerId) override
    {
        for (const Timer& t : timers) {
            if (t.id == timerId)
                return static_cast<int>(t.due - clock);
        }
        return -1;
    }
    void wakeUp() override {}
    void interrupt() override {}
    void flush() override {}

private:
    struct Timer {
        int id;
        int interval;
        Qt::TimerType type;
        QObject* object;
        qint64 due;
    };

    template <typename Match>
    bool eraseIf(Match match)
    {
        const auto end = std::remove_if(timers.begin(), timers.end(), match);
        const bool found = end != timers.end();
        timers.erase(end, timers.end());
        return found;
    }

    std::vector<Timer> timers;  // in the order they were started
    qint64 clock = 0;
};

// Runs body on a thread of its own whose timers run on a simulated clock, and waits for it.
inline void runOnSimulatedClock(std::function<void(SimulatedClock&)> body)
{
    class ClockThread : public QThread {
    public:
        ClockThread(std::function<void(SimulatedClock&)> body, SimulatedClock* clock)
            : body(std::move(body))
            , clock(clock)
        {
        }
        void run() override { body(*clock); }

    private:
        std::function<void(SimulatedClock&)> body;
        SimulatedClock* clock;
    };

    auto* clock = new SimulatedClock;  // the thread owns it
    ClockThread thread(std::move(body), clock);
    thread.setEventDispatcher(clock);
    thread.start();
    thread.wait();
}
