/*
 * Drives CCountDownUtils through start, stop, suspend, resume and interval changes on a
 * SimulatedClock. It checks the stored count, the accurate count between steps and the clock time
 * of every sigTimeout. RecordedCounter logs each announced count together with its time, so
 * comparing two vectors checks both values and timing. The start cases show that the first step
 * waits for the next multiple of the interval and that later steps come every interval. Other
 * tests check that suspend and stop keep the count and direction for resume, how a changed
 * interval takes effect, and that destruction stops every timer.
 */
#include "CCountDownUtils.h"

#include "support/SimulatedClock.h"
#include "support/WarningCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// The counter's timers run on a simulated clock: every step is checked at its exact time,
// whatever the load on the machine.

namespace {

// A counter with the given interval that remembers the stored count at every step and the
// clock's time of the step.
struct RecordedCounter {
    // The lambda captures this and the clock by reference, so the recorder must stay in place and
    // the clock must outlive it; each record reads the count already stored when the signal fires.
    RecordedCounter(int interval, const SimulatedClock& clock)
    {
        counter.setInterval(interval);
        QObject::connect(&counter, &CCountDownUtils::sigTimeout, [this, &clock] {
            counts.push_back(counter.currentCountInteger());
            times.push_back(clock.now());
        });
    }

    CCountDownUtils counter;
    std::vector<qint64> counts;
    std::vector<qint64> times;
};

// One start case: the count and direction passed to start, the count stored right after start, the
// delay in ms to the first step, and the counts the steps announce, in order.
struct StartCase {
    qint64 count;
    bool countDown;
    qint64 storedAfterStart;
    int firstDelayMs;
    std::vector<qint64> steps;
};

// Names a case in googletest output by its direction and start count.
void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << (c.countDown ? "down from " : "up from ") << c.count;
}

class CountDownStart : public ::testing::TestWithParam<StartCase> {};

} // namespace

TEST_P(CountDownStart, first_step_lands_on_the_interval_grid_and_later_steps_follow_it)
{
    const StartCase c = GetParam();
    runOnSimulatedClock([&c](SimulatedClock& clock) {
        RecordedCounter recorder(400, clock);
        CCountDownUtils& counter = recorder.counter;

        counter.start(c.count, c.countDown);
        EXPECT_EQ(counter.currentCountInteger(), c.storedAfterStart);
        EXPECT_TRUE(counter.isRunning());

        // One millisecond before the first step nothing has fired; the second advance then covers
        // exactly the remaining steps. In the first case, advancing 199 ms and then 1 + 400 * 2 =
        // 801 ms ends at 1000 ms, with steps at 200, 600 and 1000.
        clock.advance(c.firstDelayMs - 1);
        EXPECT_TRUE(recorder.counts.empty());
        clock.advance(1 + 400 * static_cast<qint64>(c.steps.size() - 1));
        EXPECT_EQ(recorder.counts, c.steps);
        std::vector<qint64> expectedTimes;
        for (size_t i = 0; i < c.steps.size(); ++i)
            expectedTimes.push_back(c.firstDelayMs + 400 * static_cast<qint64>(i));
        EXPECT_EQ(recorder.times, expectedTimes);
    });
}

// In the first case 2200 rounds down to 2000 on the 400 grid, and the first step comes 2200 - 2000
// = 200 ms later, announcing 2000. Counting up, 2200 rounds up to 2400 after the same 200 ms. A
// start of 2000, already on the grid, waits a full interval and steps to 1600.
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
    // No clock is needed here because no time passes and no step fires; only the running state and
    // the initial zero counts are checked.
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
    // suspend(-1), like stop, leaves the counter not running.
    counter.suspend(-1);
    EXPECT_FALSE(counter.isRunning());
}

TEST(CCountDownUtils, accurate_count_includes_the_elapsed_part_and_suspend_keeps_it)
{
    runOnSimulatedClock([](SimulatedClock& clock) {
        RecordedCounter recorder(400, clock);
        CCountDownUtils& counter = recorder.counter;

        counter.start(2200, true);
        // 80 ms into the 200 ms correction the accurate count is 2200 - 80 = 2120, while the
        // stored count already holds the grid value 2000.
        clock.advance(80);
        EXPECT_EQ(counter.currentCountAccurate(), 2120);
        EXPECT_EQ(counter.currentCountInteger(), 2000);

        // suspend(-1) stores the accurate 2120 as the count, so both readings agree until resume.
        counter.suspend(-1);
        EXPECT_EQ(counter.currentCountInteger(), 2120);
        EXPECT_EQ(counter.currentCountAccurate(), 2120);
        EXPECT_FALSE(counter.isRunning());

        clock.advance(250);
        EXPECT_TRUE(recorder.counts.empty());
        // Resume rounds 2120 down to 2000 again and schedules the step 2120 - 2000 = 120 ms away;
        // the 250 ms spent suspended add no step.
        counter.resume();
        EXPECT_EQ(counter.currentCountInteger(), 2000);
        clock.advance(119);
        EXPECT_TRUE(recorder.counts.empty());
        clock.advance(1);
        EXPECT_EQ(recorder.counts, std::vector<qint64>{2000});
        EXPECT_EQ(recorder.times, std::vector<qint64>{80 + 250 + 120});
    });
}

TEST(CCountDownUtils, accurate_count_inside_a_counting_step)
{
    runOnSimulatedClock([](SimulatedClock& clock) {
        CCountDownUtils down;
        down.setInterval(400);
        down.start(1600, true);
        CCountDownUtils up;
        up.setInterval(400);
        up.start(1600, false);

        // 160 ms into a full 400 ms step both stored counts stay at 1600, while the accurate
        // counts move 160 in each counter's direction.
        clock.advance(160);
        EXPECT_EQ(down.currentCountInteger(), 1600);
        EXPECT_EQ(down.currentCountAccurate(), 1600 - 160);
        EXPECT_EQ(up.currentCountInteger(), 1600);
        EXPECT_EQ(up.currentCountAccurate(), 1600 + 160);
    });
}

TEST(CCountDownUtils, suspend_with_a_value_resumes_from_it_in_the_old_direction)
{
    runOnSimulatedClock([](SimulatedClock& clock) {
        RecordedCounter recorder(200, clock);
        CCountDownUtils& counter = recorder.counter;
        counter.start(1000, false);
        // suspend(7000) replaces the count and resume keeps counting up; 7000 lies on the 200
        // grid, so the steps come after full intervals.
        counter.suspend(7000);
        EXPECT_EQ(counter.currentCountInteger(), 7000);
        counter.resume();
        clock.advance(400);
        EXPECT_EQ(recorder.counts, (std::vector<qint64>{7200, 7400}));
    });
}

TEST(CCountDownUtils, stop_keeps_count_and_direction_for_resume)
{
    runOnSimulatedClock([](SimulatedClock& clock) {
        RecordedCounter recorder(200, clock);
        CCountDownUtils& counter = recorder.counter;
        counter.start(1000, true);
        // Starting on the grid, the first step comes after a full 200 ms and announces 800.
        clock.advance(200);
        ASSERT_EQ(recorder.counts.size(), 1U);
        counter.stop();
        EXPECT_EQ(counter.currentCountInteger(), 800);
        // While stopped, no step fires during these 300 ms.
        clock.advance(300);
        EXPECT_EQ(recorder.counts.size(), 1U);

        // Resume at 500 ms waits a full interval, so the next step, 600, lands at 700.
        counter.resume();
        clock.advance(200);
        EXPECT_EQ(recorder.counts, (std::vector<qint64>{800, 600}));
        EXPECT_EQ(recorder.times, (std::vector<qint64>{200, 700}));
    });
}

TEST(CCountDownUtils, new_interval_changes_the_step_at_once_and_the_period_at_the_next_start)
{
    runOnSimulatedClock([](SimulatedClock& clock) {
        RecordedCounter recorder(200, clock);
        CCountDownUtils& counter = recorder.counter;
        counter.start(3000, true);
        clock.advance(200);
        counter.setInterval(600);
        // The running timer still ticks every 200 ms, each tick a step of 600.
        clock.advance(400);
        EXPECT_EQ(recorder.counts, (std::vector<qint64>{2800, 2200, 1600}));
        EXPECT_EQ(recorder.times, (std::vector<qint64>{200, 400, 600}));

        // suspend(1800) and resume restart the timer with the 600 ms period; 1800 lies on the 600
        // grid, so steps come at 1200 and 1800.
        counter.suspend(1800);
        counter.resume();
        clock.advance(1200);
        EXPECT_EQ(recorder.counts, (std::vector<qint64>{2800, 2200, 1600, 1200, 600}));
        EXPECT_EQ(recorder.times, (std::vector<qint64>{200, 400, 600, 1200, 1800}));
    });
}

TEST(CCountDownUtils, interval_changed_during_the_correction_corrects_again)
{
    runOnSimulatedClock([](SimulatedClock& clock) {
        RecordedCounter recorder(400, clock);
        CCountDownUtils& counter = recorder.counter;
        // The interval changes before the 200 ms correction from 2200 fires.
        counter.start(2200, true);
        counter.setInterval(300);
        // At the correction 2000 is off the new grid: the step announces 1800 and corrects once more.
        clock.advance(700);
        EXPECT_EQ(recorder.counts, (std::vector<qint64>{1800, 1800, 1500}));
        EXPECT_EQ(recorder.times, (std::vector<qint64>{200, 400, 700}));
    });
}

TEST(CCountDownUtils, non_positive_interval_is_refused)
{
    CCountDownUtils counter;
    // The capture collects the warnings the refusals log: two refused calls give two messages.
    const WarningCapture warnings;
    counter.setInterval(0);
    counter.setInterval(-5);
    EXPECT_EQ(WarningCapture::messages().size(), 2);
    // Both refusals leave the interval as it was, so the start count 5500 still rounds down to
    // 5000.
    counter.start(5500, true);
    EXPECT_EQ(counter.currentCountInteger(), 5000);
}

TEST(CCountDownUtils, destroying_a_running_counter_stops_its_timers)
{
    runOnSimulatedClock([](SimulatedClock& clock) {
        int steps = 0;
        {
            // The counter lives in an inner scope so that it is destroyed while the clock keeps
            // running.
            CCountDownUtils counter;
            counter.setInterval(50);
            QObject::connect(&counter, &CCountDownUtils::sigTimeout, [&steps] { ++steps; });
            counter.start(1000, true);
            clock.advance(50);
            EXPECT_EQ(steps, 1);
        }
        // No timer is left on the clock, and advancing further fires no step.
        EXPECT_EQ(clock.timerCount(), 0);
        clock.advance(150);
        EXPECT_EQ(steps, 1);
    });
}
