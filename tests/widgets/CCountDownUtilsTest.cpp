#include "CCountDownUtils.h"

#include "support/WarningCapture.h"

#include <QElapsedTimer>
#include <QtTest>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Coarse timers may fire up to 5 % early; on a busy machine any timer may fire late.
constexpr qint64 earliest(qint64 delayMs)
{
    return delayMs - delayMs / 20 - 5;
}
constexpr int kLateSlackMs = 150;

// Remembers the stored count at every step and when the step came.
class StepRecorder {
public:
    explicit StepRecorder(CCountDownUtils& counter)
        : counter(counter)
    {
        clock.start();
        QObject::connect(&counter, &CCountDownUtils::sigTimeout, [this] {
            counts.push_back(this->counter.currentCountInteger());
            times.push_back(clock.elapsed());
        });
    }

    bool waitForSteps(size_t n, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return counts.size() >= n; }, timeoutMs);
    }

    void restartClock() { clock.restart(); }

    CCountDownUtils& counter;
    QElapsedTimer clock;
    std::vector<qint64> counts;
    std::vector<qint64> times;
};

void waitMs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    const bool elapsed = QTest::qWaitFor([&] { return clock.elapsed() >= ms; }, ms + 1000);
    ASSERT_TRUE(elapsed);
}

struct StartCase {
    qint64 count;
    bool countDown;
    qint64 storedAfterStart;
    int firstDelayMs;
    std::vector<qint64> steps;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << (c.countDown ? "down from " : "up from ") << c.count;
}

class CountDownStart : public ::testing::TestWithParam<StartCase> {};

} // namespace

TEST_P(CountDownStart, first_step_lands_on_the_interval_grid_and_later_steps_follow_it)
{
    const StartCase c = GetParam();
    CCountDownUtils counter;
    counter.setInterval(400);
    StepRecorder recorder(counter);

    counter.start(c.count, c.countDown);
    EXPECT_EQ(counter.currentCountInteger(), c.storedAfterStart);
    EXPECT_TRUE(counter.isRunning());
    EXPECT_TRUE(recorder.counts.empty());

    ASSERT_TRUE(recorder.waitForSteps(c.steps.size()));
    counter.stop();
    EXPECT_EQ(std::vector<qint64>(recorder.counts.begin(), recorder.counts.begin() + c.steps.size()), c.steps);
    EXPECT_GE(recorder.times[0], earliest(c.firstDelayMs));
    EXPECT_LT(recorder.times[0], c.firstDelayMs + kLateSlackMs);
}

INSTANTIATE_TEST_SUITE_P(
    Interval400, CountDownStart,
    ::testing::Values(StartCase{2200, true, 2000, 200, {2000, 1600, 1200}},
                      StartCase{2200, false, 2400, 200, {2400, 2800, 3200}},
                      StartCase{2000, true, 2000, 400, {1600, 1200, 800}},
                      // No lower bound: the count goes on below zero.
                      StartCase{400, true, 400, 400, {0, -400, -800}},
                      // The truncating remainder of -120 is negative: the correction takes 520 ms.
                      StartCase{-120, false, 400, 520, {400, 800}},
                      // Down from below zero the next multiple is -800, 280 ms away.
                      StartCase{-520, true, -800, 280, {-800, -1200}}));

TEST(CCountDownUtils, is_idle_after_construction_stop_and_suspend)
{
    CCountDownUtils counter;
    EXPECT_FALSE(counter.isRunning());
    EXPECT_EQ(counter.currentCountInteger(), 0);
    EXPECT_EQ(counter.currentCountAccurate(), 0);

    counter.start(5000, true);
    EXPECT_TRUE(counter.isRunning());
    counter.stop();
    EXPECT_FALSE(counter.isRunning());
    counter.start(5500, true);
    EXPECT_TRUE(counter.isRunning());
    counter.suspend(-1);
    EXPECT_FALSE(counter.isRunning());
}

TEST(CCountDownUtils, accurate_count_includes_the_elapsed_part_and_suspend_keeps_it)
{
    CCountDownUtils counter;
    counter.setInterval(400);
    StepRecorder recorder(counter);

    counter.start(2200, true);
    QElapsedTimer sinceStart;
    sinceStart.start();
    waitMs(80);
    const qint64 expected = 2200 - sinceStart.elapsed();
    EXPECT_NEAR(static_cast<double>(counter.currentCountAccurate()), static_cast<double>(expected), 35.0);
    EXPECT_EQ(counter.currentCountInteger(), 2000);

    counter.suspend(-1);
    const qint64 suspended = counter.currentCountInteger();
    EXPECT_NEAR(static_cast<double>(suspended), static_cast<double>(2200 - sinceStart.elapsed()), 35.0);
    EXPECT_EQ(counter.currentCountAccurate(), suspended);
    EXPECT_FALSE(counter.isRunning());

    waitMs(250);
    EXPECT_TRUE(recorder.counts.empty());
    recorder.restartClock();
    counter.resume();
    EXPECT_EQ(counter.currentCountInteger(), 2000);
    ASSERT_TRUE(recorder.waitForSteps(1));
    EXPECT_EQ(recorder.counts[0], 2000);
    EXPECT_GE(recorder.times[0], earliest(suspended - 2000));
    EXPECT_LT(recorder.times[0], suspended - 2000 + kLateSlackMs);
}

TEST(CCountDownUtils, accurate_count_inside_a_counting_step)
{
    CCountDownUtils counter;
    counter.setInterval(400);
    counter.start(1600, true);
    QElapsedTimer sinceStart;
    sinceStart.start();
    waitMs(160);
    EXPECT_EQ(counter.currentCountInteger(), 1600);
    EXPECT_NEAR(static_cast<double>(counter.currentCountAccurate()),
                static_cast<double>(1600 - sinceStart.elapsed()), 35.0);

    CCountDownUtils up;
    up.setInterval(400);
    up.start(1600, false);
    sinceStart.restart();
    waitMs(160);
    EXPECT_NEAR(static_cast<double>(up.currentCountAccurate()), static_cast<double>(1600 + sinceStart.elapsed()),
                35.0);
}

TEST(CCountDownUtils, suspend_with_a_value_resumes_from_it_in_the_old_direction)
{
    CCountDownUtils counter;
    counter.setInterval(200);
    StepRecorder recorder(counter);
    counter.start(1000, false);
    counter.suspend(7000);
    EXPECT_EQ(counter.currentCountInteger(), 7000);
    counter.resume();
    ASSERT_TRUE(recorder.waitForSteps(2));
    EXPECT_EQ(recorder.counts[0], 7200);
    EXPECT_EQ(recorder.counts[1], 7400);
}

TEST(CCountDownUtils, stop_keeps_count_and_direction_for_resume)
{
    CCountDownUtils counter;
    counter.setInterval(200);
    StepRecorder recorder(counter);
    counter.start(1000, true);
    ASSERT_TRUE(recorder.waitForSteps(1));
    counter.stop();
    EXPECT_EQ(counter.currentCountInteger(), 800);
    waitMs(300);
    EXPECT_EQ(recorder.counts.size(), 1U);

    counter.resume();
    ASSERT_TRUE(recorder.waitForSteps(2));
    EXPECT_EQ(recorder.counts[1], 600);
}

TEST(CCountDownUtils, new_interval_changes_the_step_at_once_and_the_period_at_the_next_start)
{
    CCountDownUtils counter;
    counter.setInterval(200);
    StepRecorder recorder(counter);
    counter.start(3000, true);
    ASSERT_TRUE(recorder.waitForSteps(1));
    counter.setInterval(600);
    ASSERT_TRUE(recorder.waitForSteps(3));
    EXPECT_EQ(recorder.counts[1], 2200);
    EXPECT_EQ(recorder.counts[2], 1600);
    // The running timer still ticks every 200 ms.
    EXPECT_LT(recorder.times[2] - recorder.times[1], earliest(600));

    counter.suspend(1800);
    recorder.restartClock();
    counter.resume();
    ASSERT_TRUE(recorder.waitForSteps(5));
    EXPECT_EQ(recorder.counts[3], 1200);
    EXPECT_EQ(recorder.counts[4], 600);
    EXPECT_GE(recorder.times[3], earliest(600));
    EXPECT_GE(recorder.times[4] - recorder.times[3], earliest(600));
}

TEST(CCountDownUtils, interval_changed_during_the_correction_corrects_again)
{
    CCountDownUtils counter;
    counter.setInterval(400);
    StepRecorder recorder(counter);
    counter.start(2200, true);
    counter.setInterval(300);
    // At the correction 2000 is off the new grid: the step announces 1800 and corrects once more.
    ASSERT_TRUE(recorder.waitForSteps(3));
    EXPECT_EQ(recorder.counts, (std::vector<qint64>{1800, 1800, 1500}));
}

TEST(CCountDownUtils, non_positive_interval_is_refused)
{
    CCountDownUtils counter;
    const WarningCapture warnings;
    counter.setInterval(0);
    counter.setInterval(-5);
    EXPECT_EQ(WarningCapture::messages().size(), 2);
    counter.start(5500, true);
    EXPECT_EQ(counter.currentCountInteger(), 5000);
}

TEST(CCountDownUtils, destroying_a_running_counter_stops_its_timers)
{
    int steps = 0;
    {
        CCountDownUtils counter;
        counter.setInterval(50);
        QObject::connect(&counter, &CCountDownUtils::sigTimeout, [&steps] { ++steps; });
        counter.start(1000, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return steps >= 1; }, 2000));
    }
    const int seen = steps;
    waitMs(150);
    EXPECT_EQ(steps, seen);
}
